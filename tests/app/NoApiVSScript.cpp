// A VSScript library that gives no API, as a real one does when its Python cannot import the
// vapoursynth module.
extern "C" __attribute__((visibility("default"))) const void* getVSScriptAPI(int)
{
    return nullptr;
}
