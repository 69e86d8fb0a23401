// Owning references to VapourSynth nodes and frames for the plugin's filters.
#pragma once

#include "vsabi/VapourSynth4.h"

namespace Plugin {

// One reference to a node or frame, released with the given VSAPI slot, so that no early return or
// exception leaks it.
template <typename Handle, auto ReleaseSlot>
class VSRef {
public:
    VSRef(Handle* handle, const VSAPI* vsapi) : m_Handle(handle), m_VSAPI(vsapi) {}
    VSRef(const VSRef&) = delete;
    VSRef& operator=(const VSRef&) = delete;
    ~VSRef()
    {
        if (m_Handle)
            (m_VSAPI->*ReleaseSlot)(m_Handle);
    }
    Handle* Get() const { return m_Handle; }
    Handle* Release()
    {
        Handle* handle = m_Handle;
        m_Handle = nullptr;
        return handle;
    }

private:
    Handle* m_Handle;
    const VSAPI* m_VSAPI;
};

using NodeRef = VSRef<VSNode, &VSAPI::freeNode>;
using FrameRef = VSRef<const VSFrame, &VSAPI::freeFrame>;
using NewFrameRef = VSRef<VSFrame, &VSAPI::freeFrame>;

} // namespace Plugin
