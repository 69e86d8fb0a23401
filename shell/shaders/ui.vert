#version 450
// ImGui vertices are in display coordinates; the push constants map them to clip space.
layout(push_constant) uniform Transform {
    vec2 scale;
    vec2 translate;
} transform;

layout(location = 0) in vec2 inPosition;
layout(location = 1) in vec2 inUv;
layout(location = 2) in vec4 inColor;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outUv;

void main()
{
    outColor = inColor;
    outUv = inUv;
    gl_Position = vec4(inPosition * transform.scale + transform.translate, 0.0, 1.0);
}
