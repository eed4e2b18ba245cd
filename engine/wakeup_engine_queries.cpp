// Questions of the host answered on its own thread, and the services on stored data.
#include "config/multi_scene_type.h"
#include "engine/wakeup_engine_log.h"
#include "wakeup_engine.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr int SET_WAKEUP_WORD_RESULT = 1;
}  // namespace

std::string WakeupEngine::GetModelVersion(WakeupEngineParams *params)
{
    (void)params;
    return std::string();
}

int WakeupEngine::GetLanguageType() const
{
    return 0;
}

std::string WakeupEngine::GetParameter(std::string request) const
{
    (void)request;
    return std::string();
}

int WakeupEngine::SetWakeupWord(const std::string &word)
{
    (void)word;
    return SET_WAKEUP_WORD_RESULT;
}

void WakeupEngine::GetReportNum(uint32_t &first, uint32_t &second)
{
    (void)first;
    (void)second;
}

void WakeupEngine::GetCustomParameter(Json::Value request, Json::Value &answer) const
{
    (void)request;
    (void)answer;
}

int WakeupEngine::DecryptFile(const std::string &path, char *buf, int len)
{
    (void)path;
    (void)buf;
    (void)len;
    return ERR_FAILED;
}

void WakeupEngine::GetCloneFileList(std::string &out)
{
    (void)out;
}

int WakeupEngine::GetCloudPcm(char *buf, uint32_t len)
{
    (void)buf;
    (void)len;
    return ERR_FAILED;
}

int WakeupEngine::ConvertFromAsrScene(int asrScene) const
{
    return asrScene - KWS_SCENARIO_BASE;
}

}  // namespace Wakeup
}  // namespace AudioEngine
