#ifndef WAKEUP_TEST_CHAIN_SESSION_H
#define WAKEUP_TEST_CHAIN_SESSION_H

#include <cstdint>

#include "anr_aec_nv.h"
#include "auto_lock.h"
#include "signal/fixed/signal_lock.h"
#include "signal/preproc/echo_test_util.h"
#include "signal/preproc/pre_proc.h"

namespace WakeupTest {

// One claimed and set-up pre-processing chain, held under the signal lock while it lives.
class ChainSession {
public:
    explicit ChainSession(NvTable table) : mTable(table)
    {
        mReady = PreProcInit() == 0 && PreProcSetPara(mTable.data()) == 0;
    }
    ~ChainSession()
    {
        (void)PreProcDestroy();
    }
    ChainSession(const ChainSession &) = delete;
    ChainSession &operator=(const ChainSession &) = delete;

    bool Ready() const
    {
        return mReady;
    }
    // One frame; mic and ref are copied, as the chain may write its inputs.
    int16_t Process(const int16_t *mic, const int16_t *ref, int16_t *out)
    {
        int16_t micFrame[PRE_PROC_FRAME_LEN];
        int16_t refFrame[PRE_PROC_FRAME_LEN];
        for (int i = 0; i < PRE_PROC_FRAME_LEN; ++i) {
            micFrame[i] = mic[i];
            refFrame[i] = ref[i];
        }
        int16_t *const mics[PRE_PROC_MIC_NUM] = {micFrame, nullptr, nullptr, nullptr};
        return PreProcMain(mics, refFrame, nullptr, out, 0);
    }

private:
    AudioEngine::Speech::Utils::AutoLock mLock{SignalChainLock()};
    NvTable mTable;
    bool mReady = false;
};

}  // namespace WakeupTest

#endif
