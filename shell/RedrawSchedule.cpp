// Whether the frame loop draws the next frame or waits for an event.
#include "shell/RedrawSchedule.h"

namespace Walnut {

void RedrawSchedule::FrameStarted()
{
    if (m_Requested.exchange(false, std::memory_order_acq_rel))
        m_FramesOwed = kSettleFrames;
    if (m_FramesOwed > 0)
        --m_FramesOwed;
}

} // namespace Walnut
