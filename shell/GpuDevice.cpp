// The Vulkan instance, device, queues, descriptor pools and host buffers the shell draws with.
#include "shell/GpuDevice.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#define GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_VULKAN
#include <GLFW/glfw3.h>

#include "shell/GpuSelection.h"
#include "shell/VulkanCheck.h"

namespace Walnut {

namespace {

// Each texture holds one set and released ones return to their pool; a pool holds this many, and
// another one is made when all there are full (a clip of small frames caches thousands of pictures).
constexpr uint32_t kTextureSetsPerPool = 1024;

} // namespace

GpuDevice::GpuDevice(GLFWwindow* window)
{
    // The order is fixed: the surface needs the instance, the queue check needs the surface, the
    // logical device needs the queue family, and the texture objects need the device.
    CreateInstance();
    CheckVkResult(glfwCreateWindowSurface(m_Instance, window, nullptr, &m_Surface));
    PickPhysicalDevice();
    PickQueueFamily();
    CreateDevice();
    CreateTextureObjects();
}

GpuDevice::~GpuDevice()
{
    // Objects made from the device go before it, and the surface goes before its instance.
    // Destroying a pool also frees the sets still allocated from it. Nothing here waits for the
    // GPU, so its work must have finished.
    vkDestroySampler(m_Device, m_Sampler, nullptr);
    for (const DescriptorPool& pool : m_DescriptorPools)
        vkDestroyDescriptorPool(m_Device, pool.Pool, nullptr);
    vkDestroyDescriptorSetLayout(m_Device, m_TextureSetLayout, nullptr);
    vkDestroyDevice(m_Device, nullptr);
    vkDestroySurfaceKHR(m_Instance, m_Surface, nullptr);
    vkDestroyInstance(m_Instance, nullptr);
}

void GpuDevice::CreateInstance()
{
    uint32_t extensionCount = 0;
    // These are the extensions GLFW needs to make a surface. GLFW owns the array, so it is not
    // freed here.
    const char** extensions = glfwGetRequiredInstanceExtensions(&extensionCount);

    VkApplicationInfo appInfo{};

    appInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    appInfo.pApplicationName = "Fieldloom";
    appInfo.apiVersion = VK_API_VERSION_1_0;

    VkInstanceCreateInfo info{};

    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &appInfo;
    info.enabledExtensionCount = extensionCount;
    info.ppEnabledExtensionNames = extensions;
    CheckVkResult(vkCreateInstance(&info, nullptr, &m_Instance));
}

void GpuDevice::PickPhysicalDevice()
{
    uint32_t count = 0;
    CheckVkResult(vkEnumeratePhysicalDevices(m_Instance, &count, nullptr));
    std::vector<VkPhysicalDevice> devices(count);
    CheckVkResult(vkEnumeratePhysicalDevices(m_Instance, &count, devices.data()));
    // The second call may report fewer devices than the first; shrinking the list keeps null
    // handles out of the choice.
    devices.resize(count);
    if (devices.empty())
        FailStartup("No Vulkan device found\n", EXIT_FAILURE);

    // Types are gathered in the same order as the devices, so the chosen index fits both lists.
    // With an integrated GPU followed by a discrete one, index 1 is picked.
    std::vector<VkPhysicalDeviceType> types;
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(device, &properties);
        types.push_back(properties.deviceType);
    }
    m_PhysicalDevice = devices[ChoosePhysicalDevice(types)];
}

void GpuDevice::PickQueueFamily()
{
    uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(m_PhysicalDevice, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(m_PhysicalDevice, &count, families.data());

    // Takes the first family with graphics support; reaching count means there is none.
    uint32_t family = 0;
    while (family < count && !(families[family].queueFlags & VK_QUEUE_GRAPHICS_BIT))
        ++family;
    if (family == count)
        FailStartup("No graphics queue on the Vulkan device\n", EXIT_FAILURE);

    // Only one queue is created, so the family found for graphics must also present to this
    // surface. No other family is tried.
    VkBool32 canPresent = VK_FALSE;
    CheckVkResult(vkGetPhysicalDeviceSurfaceSupportKHR(m_PhysicalDevice, family, m_Surface, &canPresent));
    if (canPresent != VK_TRUE)
        FailStartup("Error no WSI support on physical device 0\n", -1);
    m_QueueFamily = family;
}

void GpuDevice::CreateDevice()
{
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = m_QueueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;

    const char* extensions[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    VkDeviceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queueInfo;
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = extensions;
    CheckVkResult(vkCreateDevice(m_PhysicalDevice, &info, nullptr, &m_Device));
    // Index 0 is the one queue requested above. It belongs to the device and has no destroy call
    // of its own.
    vkGetDeviceQueue(m_Device, m_QueueFamily, 0, &m_Queue);
}

void GpuDevice::CreateTextureObjects()
{
    // Binding number, type and count must match what CreateTextureSet writes. Only fragment
    // shaders may read the texture.
    VkDescriptorSetLayoutBinding binding{};
    binding.binding = 0;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    VkDescriptorSetLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = 1;
    layoutInfo.pBindings = &binding;
    CheckVkResult(vkCreateDescriptorSetLayout(m_Device, &layoutInfo, nullptr, &m_TextureSetLayout));

    m_DescriptorPools.push_back({CreateDescriptorPool(), 0});

    // Cells are drawn at other sizes than their pictures, so the pictures are filtered linearly.
    VkSamplerCreateInfo samplerInfo{};
    samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    samplerInfo.magFilter = VK_FILTER_LINEAR;
    samplerInfo.minFilter = VK_FILTER_LINEAR;
    samplerInfo.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    samplerInfo.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    samplerInfo.addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    samplerInfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    // Has no effect while anisotropic filtering stays off, as the zeroed structure leaves it.
    samplerInfo.maxAnisotropy = 1.0f;
    // The range is far wider than the levels of a real image, so the sampler does not limit the
    // choice of level.
    samplerInfo.minLod = -1000.0f;
    samplerInfo.maxLod = 1000.0f;
    CheckVkResult(vkCreateSampler(m_Device, &samplerInfo, nullptr, &m_Sampler));
}

VkDescriptorPool GpuDevice::CreateDescriptorPool() const
{
    // Each set holds one descriptor, so the same number bounds both descriptors and sets.
    VkDescriptorPoolSize poolSize{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kTextureSetsPerPool};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // Without this flag, sets could not be freed one by one, as FreeTextureSet does.
    poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    poolInfo.maxSets = kTextureSetsPerPool;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &poolSize;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    CheckVkResult(vkCreateDescriptorPool(m_Device, &poolInfo, nullptr, &pool));
    return pool;
}

// Returns the first type that is allowed and has all requested properties; extra properties do no
// harm. Bit i of allowedTypes stands for type i: with 0b0110, types 1 and 2 are looked at, and if
// type 1 is not coherent but type 2 is both host-visible and coherent, a request for those two
// gives 2.
uint32_t GpuDevice::FindMemoryType(uint32_t allowedTypes, VkMemoryPropertyFlags properties) const
{
    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(m_PhysicalDevice, &memory);
    for (uint32_t type = 0; type < memory.memoryTypeCount; ++type) {
        if ((allowedTypes & (1u << type)) && (memory.memoryTypes[type].propertyFlags & properties) == properties)
            return type;
    }
    // No memory type fits: report it as Vulkan would and end, since no texture could be made.
    CheckVkResult(VK_ERROR_OUT_OF_DEVICE_MEMORY);
    return 0;
}

HostBuffer GpuDevice::CreateHostBuffer(VkDeviceSize size, VkBufferUsageFlags usage) const
{
    HostBuffer buffer;
    // Keeps the requested size; the allocation below may be larger, because Vulkan can round it
    // up.
    buffer.Size = size;
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    CheckVkResult(vkCreateBuffer(m_Device, &info, nullptr, &buffer.Buffer));

    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(m_Device, buffer.Buffer, &requirements);
    VkMemoryAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocInfo.allocationSize = requirements.size;
    // Host-visible memory can be mapped, and coherent memory needs no explicit flush after the
    // host writes to it.
    allocInfo.memoryTypeIndex = FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                                               VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    CheckVkResult(vkAllocateMemory(m_Device, &allocInfo, nullptr, &buffer.Memory));
    CheckVkResult(vkBindBufferMemory(m_Device, buffer.Buffer, buffer.Memory, 0));
    // The mapping lasts until DestroyHostBuffer, so callers write through the pointer without
    // mapping again.
    CheckVkResult(vkMapMemory(m_Device, buffer.Memory, 0, VK_WHOLE_SIZE, 0, &buffer.Mapped));
    return buffer;
}

// The GPU must be done with the buffer. An empty one is accepted: unmapping needs real memory and
// is skipped, while Vulkan ignores null handles in the other two calls. The final reset makes a
// second call harmless.
void GpuDevice::DestroyHostBuffer(HostBuffer& buffer) const
{
    if (buffer.Memory != VK_NULL_HANDLE)
        vkUnmapMemory(m_Device, buffer.Memory);
    vkDestroyBuffer(m_Device, buffer.Buffer, nullptr);
    vkFreeMemory(m_Device, buffer.Memory, nullptr);
    buffer = HostBuffer{};
}

TextureSet GpuDevice::CreateTextureSet(VkImageView view, VkImageLayout layout)
{
    TextureSet set;
    VkDescriptorSetAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocInfo.descriptorSetCount = 1;
    allocInfo.pSetLayouts = &m_TextureSetLayout;
    // Sets are counted per pool rather than found out by a failed allocation, which Vulkan 1.0
    // leaves undefined. The newest pool first: the older ones are full or nearly so.
    auto pool = std::find_if(m_DescriptorPools.rbegin(), m_DescriptorPools.rend(),
                             [](const DescriptorPool& candidate) { return candidate.Sets < kTextureSetsPerPool; });
    // Freed sets make room in older pools: with counts 1024, 1000 and 1024 the middle pool is
    // used. If all are at 1024, a new one is appended, and the iterator is fetched again because
    // growing the vector invalidates it.
    if (pool == m_DescriptorPools.rend()) {
        m_DescriptorPools.push_back({CreateDescriptorPool(), 0});
        pool = m_DescriptorPools.rbegin();
    }
    // The set remembers its pool, since freeing needs the same one.
    allocInfo.descriptorPool = set.Pool = pool->Pool;
    CheckVkResult(vkAllocateDescriptorSets(m_Device, &allocInfo, &set.Set));
    ++pool->Sets;

    // The layout must be the one the image is in when it is sampled.
    VkDescriptorImageInfo imageInfo{m_Sampler, view, layout};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set.Set;
    write.dstBinding = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &imageInfo;
    // Vulkan reads the image information during this call, so the local structures may end with
    // the function.
    vkUpdateDescriptorSets(m_Device, 1, &write, 0, nullptr);
    return set;
}

// The set must come from CreateTextureSet, be freed once, and no longer be in use by the GPU.
// Lowering the pool's count opens the place for a later texture; an emptied pool is kept for
// reuse.
void GpuDevice::FreeTextureSet(const TextureSet& set)
{
    CheckVkResult(vkFreeDescriptorSets(m_Device, set.Pool, 1, &set.Set));
    for (DescriptorPool& pool : m_DescriptorPools)
        if (pool.Pool == set.Pool)
            --pool.Sets;
}

} // namespace Walnut
