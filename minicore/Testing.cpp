// What tests read of the core: its live objects, and waiting for asynchronous requests to finish.
#include "minicore/MiniCoreTesting.h"
#include "minicore/Script.h"

namespace MiniCoreTesting {

using MiniCore::LiveCount;
using MiniCore::ObjectKind;

LiveObjects Live()
{
    // A request that has called back may still hold its node for a moment; counted once it has let go.
    MiniCore::WaitForAsyncRequests();
    return {LiveCount(ObjectKind::Map),  LiveCount(ObjectKind::Node),   LiveCount(ObjectKind::Frame),
            LiveCount(ObjectKind::Core), LiveCount(ObjectKind::Script), LiveCount(ObjectKind::Function),
            LiveCount(ObjectKind::Plane)};
}

int DoubleReleases()
{
    return MiniCore::DoubleReleaseCount();
}

int64_t FrameRequests(const VSNode* node)
{
    return node ? node->frameRequests.load() : 0;
}

int64_t OutputFrameRequests(const VSScript* script, int index)
{
    auto found = script->outputs.find(index);
    return found == script->outputs.end() ? 0 : found->second->frameRequests.load();
}

} // namespace MiniCoreTesting
