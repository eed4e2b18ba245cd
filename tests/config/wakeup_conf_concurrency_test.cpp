#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "wakeup_conf.h"

using AudioEngine::Wakeup::WakeupConf;

namespace {
// Readers on several threads see either the old or the new name while the switches are set,
// and the new one once the writer is done.
TEST(WakeupConfConcurrencyTest, SwitchesSetWhileOthersRead)
{
    constexpr int READERS = 4;
    constexpr int READS = 2000;
    std::vector<std::thread> readers;
    std::vector<int> unexpected(READERS, 0);
    for (int r = 0; r < READERS; ++r) {
        readers.emplace_back([r, &unexpected] {
            for (int i = 0; i < READS; ++i) {
                std::string name = WakeupConf::GetWakeupConf();
                bool known = name == "/wakeup_config" || name == "/kws1_domainDict_02.dat" ||
                    name == "/kws1_domainDict_14.dat";
                unexpected[r] += known ? 0 : 1;
            }
        });
    }
    std::thread writer([] {
        WakeupConf::SetNodesExt(true);
        WakeupConf::SetConf(true);
    });
    writer.join();
    for (std::thread &reader : readers) {
        reader.join();
    }
    for (int count : unexpected) {
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(WakeupConf::GetWakeupConf(), "/kws1_domainDict_14.dat");
}
} // namespace
