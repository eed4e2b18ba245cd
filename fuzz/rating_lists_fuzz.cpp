// The rating lists file on arbitrary text: read by the word rating's preparation against a small
// dictionary, then a few words rated in both scenes that have rule chains.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dict_pair_writer.h"
#include "fuzz_file.h"
#include "wakeup_conf.h"
#include "word_evaluator.h"

using AudioEngine::Eval::EvaluationResult;
using AudioEngine::Eval::WordEvaluator;

namespace {

constexpr int RATED_SCENES[] = {0, 6};

// Readings of the characters the seeds' phrases use.
bool WriteDictionary(const std::string &dir)
{
    std::vector<WakeupTools::DictWord> words = {
        {"小", {"xiao3", "x iao3"}, 1}, {"马", {"ma3", "m a3"}, 2}, {"妈", {"ma1", "m a1"}, 3},
        {"天", {"tian1", "t ian1"}, 4}, {"空", {"kong1", "k ong1"}, 5}, {"安", {"an1", "an1"}, 6},
        {"行", {"xing2", "x ing2", "hang2", "h ang2"}, 7}, {"班", {"ban1", "b an1"}, 8},
    };
    std::string error;
    return WakeupTools::WriteDictPair(words, dir + "/chn-darts.dic", dir + "/chn_heap", error);
}

const std::string &DictionaryDir()
{
    static const std::string dir = [] {
        const std::string path = WakeupFuzz::FuzzDir().File("dict");
        WakeupFuzz::FuzzDir().Write("dict/.keep", "");
        return WriteDictionary(path) ? path : std::string();
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    WakeupFuzz::WriteFuzzFile(std::string("eval") + AudioEngine::Wakeup::WakeupConf::GetFilterList(), data, size);
    WordEvaluator evaluator;
    if (evaluator.Prepare(DictionaryDir(), WakeupFuzz::FuzzDir().File("eval")) != 0) {
        return 0;
    }
    for (const int scene : RATED_SCENES) {
        for (const char *word : {"小马小马", "天空天空", "安行班妈"}) {
            EvaluationResult result;
            evaluator.EvalWakeUpWord(word, result, scene);
        }
    }
    return 0;
}
