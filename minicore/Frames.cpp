// Video formats and frames. Planes are 64-byte aligned and each row's stride is rounded up to a
// multiple of 64 bytes, as the real core lays them out, so that code that ignores the stride fails here.
// A copied frame shares its planes with the original until one of them is written (copy on write), as
// on the real core, so that a filter that passes frames through with new properties costs here what
// it costs there.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "minicore/CoreInternal.h"

namespace MiniCore {

namespace {

// Serves both as the address alignment of plane memory and as the step strides are rounded to. The
// two belong together: aligned_alloc wants a size that is a multiple of the alignment, and a
// stride that is a multiple of 64 times any height gives one.
constexpr ptrdiff_t kAlignment = 64;

// Plane memory of released frames is kept for the next frames of the same size: fresh pages cost a
// page fault each on first touch, and the worker threads making large frames at once queue for them
// behind one lock of the kernel. Under the address sanitizer nothing is kept, so that a frame used
// after its release is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kKeptPlaneBytes = 0;
#else
// A limit on the total over all sizes, not per size. A 1920x1080 plane of one-byte samples takes
// 2,073,600 bytes, so at most 129 of them are kept.
constexpr size_t kKeptPlaneBytes = size_t{256} << 20;
#endif

// A cache of free plane blocks keyed by exact byte size, shared by all threads. Blocks come back
// with their old contents, so whoever takes one must clear or overwrite it.
class PlaneMemory {
public:
    // Never destroyed: frames may still be released while the program's statics go.
    static PlaneMemory& Get()
    {
        static PlaneMemory* memory = new PlaneMemory;
        return *memory;
    }

    // Only a block of exactly the requested size is reused; a larger one is never cut down. The
    // lock covers just the lookup, so a fresh allocation does not hold up other threads. Gives
    // null when the system has no memory, which NewPlaneData checks.
    uint8_t* Take(size_t bytes)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (const auto kept = m_Kept.find(bytes); kept != m_Kept.end()) {
                uint8_t* memory = kept->second;
                m_Kept.erase(kept);
                m_KeptBytes -= bytes;
                return memory;
            }
        }
        return static_cast<uint8_t*>(std::aligned_alloc(kAlignment, bytes));
    }

    // The size must be the one the block was taken with, since it becomes the key under which Take
    // hands it out again. A block that would push the total past the limit goes back to the
    // system, outside the lock.
    void Give(uint8_t* memory, size_t bytes)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_KeptBytes + bytes <= kKeptPlaneBytes) {
                m_Kept.emplace(bytes, memory);
                m_KeptBytes += bytes;
                return;
            }
        }
        std::free(memory);
    }

private:
    std::mutex m_Mutex;
    // A multimap, because several free blocks of one size are normal: the planes of an RGB frame
    // are all equally large.
    std::multimap<size_t, uint8_t*> m_Kept;
    // The sum of the keys in m_Kept; both change together under m_Mutex.
    size_t m_KeptBytes = 0;
};

bool IsPlaneValid(const VSFrame* frame, int plane)
{
    return frame && plane >= 0 && plane < frame->format.numPlanes;
}

void CheckPlane(const VSFrame* frame, int plane, const char* operation)
{
    // Null is told apart first so that the message names the real mistake; IsPlaneValid would
    // reject both cases alike.
    if (!frame)
        Fatal(std::string(operation) + ": NULL frame");
    if (!IsPlaneValid(frame, plane))
        Fatal(std::string(operation) + ": requested plane " + std::to_string(plane) + " doesn't exist");
}

// Rebuilds the format from its five free fields and compares the whole struct, so a caller's wrong
// numPlanes or bytesPerSample is rejected too, for example 10 bits with one byte per sample. The
// size must divide evenly by the subsampling: with subSamplingW 1 a width of 1919 fails. The
// shifts come last because only the query has shown them to be within 0 to 4.
bool IsValidFrameFormat(const VSVideoFormat* format, int width, int height)
{
    VSVideoFormat checked;
    return format && width > 0 && height > 0 &&
           QueryVideoFormat(checked, format->colorFamily, format->sampleType, format->bitsPerSample,
                            format->subSamplingW, format->subSamplingH) &&
           std::memcmp(&checked, format, sizeof checked) == 0 && width % (1 << format->subSamplingW) == 0 &&
           height % (1 << format->subSamplingH) == 0;
}

void CheckNewFrame(const VSVideoFormat* format, int width, int height, const char* operation)
{
    // The format may be null here, so the message names it only when there is one.
    if (!IsValidFrameFormat(format, width, height))
        Fatal(std::string(operation) + ": invalid format or dimensions (" + std::to_string(width) + "x" +
              std::to_string(height) + (format ? ", " + VideoFormatName(*format) : std::string()) + ")");
}

void CopyProperties(VSFrame* frame, const VSFrame* propSrc)
{
    if (propSrc)
        CopyMapContents(propSrc->properties, frame->properties);
}

// The caller becomes the first owner. The contents are undefined, possibly pixels of an earlier
// frame: AllocatePlane zeroes them and getWritePtr copies over them.
PlaneData* NewPlaneData(size_t bytes)
{
    auto* data = new PlaneData;
    data->bytes = PlaneMemory::Get().Take(bytes);
    data->size = bytes;
    if (!data->bytes)
        Fatal("out of memory for a frame plane of " + std::to_string(bytes) + " bytes");
    NoteCreated(ObjectKind::Plane, data);
    return data;
}

void ReleasePlaneData(PlaneData* data)
{
    // acq_rel: whichever owner lets go last frees the memory after every other owner's last use of it.
    if (data->refCount.fetch_sub(1, std::memory_order_acq_rel) > 1)
        return;
    // Struck from the books before the delete: afterwards another thread could get the same
    // address for a new PlaneData, and this call would erase that one's entry instead.
    NoteReleased(ObjectKind::Plane, data);
    PlaneMemory::Get().Give(data->bytes, data->size);
    delete data;
}

// The geometry of each plane of a new frame; no memory yet.
VSFrame* NewFrameShape(const VSVideoFormat& format, int width, int height)
{
    // Planes past numPlanes keep their default state, and ReleaseFrame skips planes without data.
    // Until the caller has given each used plane its memory and called NoteCreated, the frame must
    // not be handed out.
    VSFrame* frame = new VSFrame;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    for (int plane = 0; plane < format.numPlanes; ++plane) {
        VSFrame::Plane& p = frame->planes[plane];
        // Only planes 1 and 2 are subsampled: a 1920x1080 frame with both shifts at 1 gets 960x540
        // there. For RGB both shifts are 0, so its planes are equal.
        p.width = plane == 0 ? width : width >> format.subSamplingW;
        p.height = plane == 0 ? height : height >> format.subSamplingH;
        const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(p.width) * format.bytesPerSample;
        // Rounds up by integer division: 100 samples of two bytes are 200 bytes, (200 + 63) / 64
        // is 4, and the stride becomes 256.
        p.stride = (rowBytes + kAlignment - 1) / kAlignment * kAlignment;
    }
    return frame;
}

void AllocatePlane(VSFrame::Plane& plane)
{
    const size_t bytes = static_cast<size_t>(plane.stride * plane.height);
    plane.data = NewPlaneData(bytes);
    // Reused blocks still hold old pixels; zeroing makes a new frame's contents the same on every
    // run, row padding included.
    std::memset(plane.data->bytes, 0, bytes);
}

// Makes destination's plane share source's plane memory.
void SharePlane(VSFrame* destination, int plane, const VSFrame* source, int sourcePlane, const char* operation)
{
    const VSFrame::Plane& from = source->planes[sourcePlane];
    VSFrame::Plane& to = destination->planes[plane];
    // Equal width, height and bytes per sample also mean equal stride and block size, so the
    // destination's geometry fits the shared memory. Bits per sample are not compared: a 10-bit
    // plane may be shared into a 16-bit frame.
    if (from.width != to.width || from.height != to.height ||
        source->format.bytesPerSample != destination->format.bytesPerSample)
        Fatal(std::string(operation) + ": the source plane's dimensions or sample size differ from the new frame's");
    // Relaxed is enough for taking a reference: the source frame holds one during the call, so the
    // count cannot reach zero meanwhile. The destination plane must still be empty, as its old
    // pointer is simply overwritten.
    from.data->refCount.fetch_add(1, std::memory_order_relaxed);
    to.data = from.data;
}

// Null for a valid pair without a customary name, such as 4 and 0; VideoFormatName then spells the
// shifts out.
const char* SubsamplingName(int subSamplingW, int subSamplingH)
{
    static const struct {
        int w, h;
        const char* name;
    } kNames[] = {{1, 1, "420"}, {1, 0, "422"}, {0, 0, "444"}, {2, 2, "410"}, {2, 0, "411"}, {0, 1, "440"}};
    for (const auto& entry : kNames)
        if (entry.w == subSamplingW && entry.h == subSamplingH)
            return entry.name;
    return nullptr;
}

} // namespace

int PlaneCount(const VSVideoFormat& format)
{
    return format.colorFamily == cfGray ? 1 : 3;
}

// The one place that decides which formats exist and derives bytesPerSample and numPlanes. The
// output is cleared first, so after a failure it reads as an undefined format rather than keeping
// its old value.
bool QueryVideoFormat(VSVideoFormat& format, int colorFamily, int sampleType, int bitsPerSample, int subSamplingW,
                      int subSamplingH)
{
    format = VSVideoFormat{};
    const bool familyValid = colorFamily == cfGray || colorFamily == cfRGB || colorFamily == cfYUV;
    const bool bitsValid = (sampleType == stInteger && bitsPerSample >= 8 && bitsPerSample <= 32) ||
                           (sampleType == stFloat && (bitsPerSample == 16 || bitsPerSample == 32));
    // Subsampling is for YUV alone; gray and RGB must pass 0 for both.
    const bool subsamplingValid = subSamplingW >= 0 && subSamplingW <= 4 && subSamplingH >= 0 && subSamplingH <= 4 &&
                                  (colorFamily == cfYUV || (subSamplingW == 0 && subSamplingH == 0));
    if (!familyValid || !bitsValid || !subsamplingValid)
        return false;
    format.colorFamily = colorFamily;
    format.sampleType = sampleType;
    format.bitsPerSample = bitsPerSample;
    // There is no three-byte sample: 10 bits take 2 bytes, 24 bits take 4.
    format.bytesPerSample = bitsPerSample <= 8 ? 1 : bitsPerSample <= 16 ? 2 : 4;
    format.subSamplingW = subSamplingW;
    format.subSamplingH = subSamplingH;
    format.numPlanes = PlaneCount(format);
    return true;
}

uint32_t VideoFormatId(const VSVideoFormat& format)
{
    if (format.colorFamily == cfUndefined)
        return pfNone;
    return VS_MAKE_VIDEO_ID(format.colorFamily, format.sampleType, format.bitsPerSample, format.subSamplingW,
                            format.subSamplingH);
}

// Undoes VideoFormatId: family and sample type in four bits each from the top, then a byte each
// for bits, horizontal and vertical shift. 0x30080101 is YUV, integer, 8 bits, shifts 1 and 1, or
// YUV420P8. The fields go through QueryVideoFormat, so an id that describes no valid format gives
// false and a cleared format.
bool VideoFormatFromId(VSVideoFormat& format, uint32_t id)
{
    return QueryVideoFormat(format, (id >> 28) & 0xf, (id >> 24) & 0xf, (id >> 16) & 0xff, (id >> 8) & 0xff,
                            id & 0xff);
}

std::string VideoFormatName(const VSVideoFormat& format)
{
    const bool isFloat = format.sampleType == stFloat;
    const std::string floatSuffix = format.bitsPerSample == 16 ? "H" : "S";
    switch (format.colorFamily) {
    case cfGray: return "Gray" + (isFloat ? floatSuffix : std::to_string(format.bitsPerSample));
    // RGB names count the bits of all three samples: 8 bits per sample is RGB24, 16 is RGB48. Gray
    // and YUV names give the bits of one sample.
    case cfRGB: return "RGB" + (isFloat ? floatSuffix : std::to_string(format.bitsPerSample * 3));
    case cfYUV: {
        const char* subsampling = SubsamplingName(format.subSamplingW, format.subSamplingH);
        const std::string layout = subsampling ? std::string(subsampling)
                                               : "ssw" + std::to_string(format.subSamplingW) + "ssh" +
                                                     std::to_string(format.subSamplingH);
        return "YUV" + layout + "P" + (isFloat ? floatSuffix : std::to_string(format.bitsPerSample));
    }
    default: return "Undefined";
    }
}

// Tries every combination and compares the generated names, so parsing cannot drift from
// VideoFormatName. That is up to 3750 candidates, too many for a call per frame. When nothing
// matches, wanted keeps its value.
bool VideoFormatFromName(VSVideoFormat& wanted, const std::string& name)
{
    for (int family : {cfGray, cfRGB, cfYUV})
        for (int sampleType : {stInteger, stFloat})
            for (int bits = 8; bits <= 32; ++bits)
                for (int ssW = 0; ssW <= 4; ++ssW)
                    for (int ssH = 0; ssH <= 4; ++ssH) {
                        VSVideoFormat format;
                        if (QueryVideoFormat(format, family, sampleType, bits, ssW, ssH) &&
                            VideoFormatName(format) == name) {
                            wanted = format;
                            return true;
                        }
                    }
    return false;
}

VSFrame* AllocateFrame(const VSVideoFormat& format, int width, int height)
{
    VSFrame* frame = NewFrameShape(format, width, height);
    for (int plane = 0; plane < format.numPlanes; ++plane)
        AllocatePlane(frame->planes[plane]);
    // Registered only once its planes are in place; from here on ConfirmAlive accepts the frame.
    NoteCreated(ObjectKind::Frame, frame);
    return frame;
}

const VSFrame* AddFrameRef(const VSFrame* frame)
{
    if (!ConfirmAlive(ObjectKind::Frame, frame, "addFrameRef"))
        Fatal("addFrameRef on a frame that is not alive");
    // The count is changed through a const pointer because holders of a read-only frame share
    // ownership of it too.
    ++const_cast<VSFrame*>(frame)->refCount;
    return frame;
}

// Null is ignored, and a frame that is no longer alive is reported by ConfirmAlive and left alone.
// The last reference drops the planes and properties at once.
void ReleaseFrame(const VSFrame* frame)
{
    if (!frame || !ConfirmAlive(ObjectKind::Frame, frame, "freeFrame"))
        return;
    VSFrame* mutableFrame = const_cast<VSFrame*>(frame);
    if (--mutableFrame->refCount > 0)
        return;
    NoteReleased(ObjectKind::Frame, frame);
    for (VSFrame::Plane& plane : mutableFrame->planes)
        if (plane.data) {
            // Gives up this frame's share only; the memory survives while another frame still uses
            // it.
            ReleasePlaneData(plane.data);
            plane.data = nullptr;
        }
    mutableFrame->properties.Clear();
    // Only the small emptied struct is retired. Its address therefore is not reused for a while,
    // and a second freeFrame on it is recognised.
    Retire(mutableFrame);
}

namespace {

VSFrame* VS_CC newVideoFrame(const VSVideoFormat* format, int width, int height, const VSFrame* propSrc,
                             VSCore*) noexcept
{
    CheckNewFrame(format, width, height, "newVideoFrame");
    VSFrame* frame = AllocateFrame(*format, width, height);
    CopyProperties(frame, propSrc);
    return frame;
}

// Builds a frame plane by plane: a non-null planeSrc entry is shared without copying, a null one
// gets fresh zeroed memory. To rewrite only plane 0, a filter passes {null, src, src} with planes
// {0, 1, 2}. planes is read only where planeSrc has an entry, so both arrays may be null together.
// The caller keeps its own references to the sources.
VSFrame* VS_CC newVideoFrame2(const VSVideoFormat* format, int width, int height, const VSFrame** planeSrc,
                              const int* planes, const VSFrame* propSrc, VSCore*) noexcept
{
    CheckNewFrame(format, width, height, "newVideoFrame2");
    VSFrame* frame = NewFrameShape(*format, width, height);
    for (int plane = 0; plane < format->numPlanes; ++plane) {
        if (planeSrc && planeSrc[plane]) {
            CheckPlane(planeSrc[plane], planes[plane], "newVideoFrame2");
            SharePlane(frame, plane, planeSrc[plane], planes[plane], "newVideoFrame2");
        } else {
            AllocatePlane(frame->planes[plane]);
        }
    }
    NoteCreated(ObjectKind::Frame, frame);
    CopyProperties(frame, propSrc);
    return frame;
}

VSFrame* VS_CC newAudioFrame(const VSAudioFormat*, int, const VSFrame*, VSCore* core) noexcept
{
    LogMessage(core, mtCritical, "newAudioFrame: this core has no audio");
    return nullptr;
}

VSFrame* VS_CC newAudioFrame2(const VSAudioFormat*, int, const VSFrame**, const int*, const VSFrame*,
                              VSCore* core) noexcept
{
    LogMessage(core, mtCritical, "newAudioFrame2: this core has no audio");
    return nullptr;
}

void VS_CC freeFrame(const VSFrame* frame) noexcept { ReleaseFrame(frame); }

const VSFrame* VS_CC addFrameRef(const VSFrame* frame) noexcept { return AddFrameRef(frame); }

VSFrame* VS_CC copyFrame(const VSFrame* frame, VSCore*) noexcept
{
    if (!ConfirmAlive(ObjectKind::Frame, frame, "copyFrame"))
        Fatal("copyFrame on a frame that is not alive");
    // The copy gets its own struct and property map, while each plane only gains an owner; no
    // pixels move until getWritePtr is called on one of the frames.
    VSFrame* copy = NewFrameShape(frame->format, frame->width, frame->height);
    for (int plane = 0; plane < frame->format.numPlanes; ++plane)
        SharePlane(copy, plane, frame, plane, "copyFrame");
    NoteCreated(ObjectKind::Frame, copy);
    CopyProperties(copy, frame);
    return copy;
}

const VSMap* VS_CC getFramePropertiesRO(const VSFrame* frame) noexcept { return &frame->properties; }

VSMap* VS_CC getFramePropertiesRW(VSFrame* frame) noexcept { return &frame->properties; }

ptrdiff_t VS_CC getStride(const VSFrame* frame, int plane) noexcept
{
    CheckPlane(frame, plane, "getStride");
    return frame->planes[plane].stride;
}

const uint8_t* VS_CC getReadPtr(const VSFrame* frame, int plane) noexcept
{
    CheckPlane(frame, plane, "getReadPtr");
    // Points at the block the plane uses now. If that block is shared, a later getWritePtr on this
    // frame moves the plane to a new one and this pointer keeps showing the old pixels, so fetch
    // the write pointer first.
    return frame->planes[plane].data->bytes;
}

// Detaches just the requested plane, and only while another frame shares it; a sole owner gets its
// memory back without a copy. Writing through a pointer from getReadPtr would skip this step and
// change the other frames.
uint8_t* VS_CC getWritePtr(VSFrame* frame, int plane) noexcept
{
    CheckPlane(frame, plane, "getWritePtr");
    PlaneData*& data = frame->planes[plane].data;
    // acquire: when the other owners have let go, their reads of the memory are over before it is written.
    if (data->refCount.load(std::memory_order_acquire) > 1) {
        PlaneData* own = NewPlaneData(data->size);
        // Copies the whole block, padding included. The size is unchanged, so the frame's stride
        // stays right.
        std::memcpy(own->bytes, data->bytes, data->size);
        // Let go only after the copy, since this reference is what keeps the old block alive. If
        // the other owners have released theirs in the meantime, this call frees it.
        ReleasePlaneData(data);
        data = own;
    }
    return data->bytes;
}

const VSVideoFormat* VS_CC getVideoFrameFormat(const VSFrame* frame) noexcept { return &frame->format; }

const VSAudioFormat* VS_CC getAudioFrameFormat(const VSFrame*) noexcept { return nullptr; }

int VS_CC getFrameType(const VSFrame*) noexcept { return mtVideo; }

int VS_CC getFrameWidth(const VSFrame* frame, int plane) noexcept
{
    CheckPlane(frame, plane, "getFrameWidth");
    return frame->planes[plane].width;
}

int VS_CC getFrameHeight(const VSFrame* frame, int plane) noexcept
{
    CheckPlane(frame, plane, "getFrameHeight");
    return frame->planes[plane].height;
}

int VS_CC getFrameLength(const VSFrame*) noexcept { return 0; }

int VS_CC getVideoFormatName(const VSVideoFormat* format, char* buffer) noexcept
{
    VSVideoFormat checked;
    // The name is made from the rebuilt format, so the caller's numPlanes and bytesPerSample play
    // no part. On failure the buffer is not touched.
    if (!format || !QueryVideoFormat(checked, format->colorFamily, format->sampleType, format->bitsPerSample,
                                     format->subSamplingW, format->subSamplingH))
        return 0;
    const std::string name = VideoFormatName(checked);
    std::memcpy(buffer, name.c_str(), name.size() + 1); // names are far below the 32 bytes callers provide
    return 1;
}

int VS_CC getAudioFormatName(const VSAudioFormat*, char*) noexcept { return 0; }

int VS_CC queryVideoFormat(VSVideoFormat* format, int colorFamily, int sampleType, int bitsPerSample,
                           int subSamplingW, int subSamplingH, VSCore*) noexcept
{
    return QueryVideoFormat(*format, colorFamily, sampleType, bitsPerSample, subSamplingW, subSamplingH) ? 1 : 0;
}

int VS_CC queryAudioFormat(VSAudioFormat*, int, int, uint64_t, VSCore*) noexcept { return 0; }

uint32_t VS_CC queryVideoFormatID(int colorFamily, int sampleType, int bitsPerSample, int subSamplingW,
                                  int subSamplingH, VSCore*) noexcept
{
    // Validated before packing, so an impossible combination gives pfNone rather than an id that
    // getVideoFormatByID would refuse.
    VSVideoFormat format;
    if (!QueryVideoFormat(format, colorFamily, sampleType, bitsPerSample, subSamplingW, subSamplingH))
        return pfNone;
    return VideoFormatId(format);
}

int VS_CC getVideoFormatByID(VSVideoFormat* format, uint32_t id, VSCore*) noexcept
{
    return VideoFormatFromId(*format, id) ? 1 : 0;
}

} // namespace

// The functions above have internal linkage and are reached from outside through this table. Only
// the frame and format entries are set; the rest of the table is left as it was.
void FillFrameFunctions(VSAPI& api)
{
    api.newVideoFrame = newVideoFrame;
    api.newVideoFrame2 = newVideoFrame2;
    api.newAudioFrame = newAudioFrame;
    api.newAudioFrame2 = newAudioFrame2;
    api.freeFrame = freeFrame;
    api.addFrameRef = addFrameRef;
    api.copyFrame = copyFrame;
    api.getFramePropertiesRO = getFramePropertiesRO;
    api.getFramePropertiesRW = getFramePropertiesRW;
    api.getStride = getStride;
    api.getReadPtr = getReadPtr;
    api.getWritePtr = getWritePtr;
    api.getVideoFrameFormat = getVideoFrameFormat;
    api.getAudioFrameFormat = getAudioFrameFormat;
    api.getFrameType = getFrameType;
    api.getFrameWidth = getFrameWidth;
    api.getFrameHeight = getFrameHeight;
    api.getFrameLength = getFrameLength;
    api.getVideoFormatName = getVideoFormatName;
    api.getAudioFormatName = getAudioFormatName;
    api.queryVideoFormat = queryVideoFormat;
    api.queryAudioFormat = queryAudioFormat;
    api.queryVideoFormatID = queryVideoFormatID;
    api.getVideoFormatByID = getVideoFormatByID;
}

} // namespace MiniCore
