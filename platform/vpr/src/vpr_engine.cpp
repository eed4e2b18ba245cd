/*
 * Puts the engine's public calls in front of a VprEngineCore, which does the work and holds the
 * state; each call passes its arguments on and returns the core's result unchanged.
 * GetDefaultVersion stands apart: it needs no engine and reads the version from a text file under
 * the given directory.
 */
#include "vpr_engine.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "vpr_engine_core.h"

namespace AudioEngine {
namespace Vpr {

// The third argument is accepted but has no effect.
VprEngine::VprEngine(std::shared_ptr<Speech::Utils::MessageQueue> queue, int32_t source, uint64_t)
    : mCore(std::make_shared<VprEngineCore>(std::move(queue), source))
{
}

VprEngine::~VprEngine() = default;

int VprEngine::Init(const VprInitInfo &info) { return mCore->Init(info); }
int VprEngine::SetParameter(const std::string &json) { return mCore->SetParameter(json); }
std::string VprEngine::GetParameter(const std::string &key) const noexcept { return mCore->GetParameter(key); }
int VprEngine::Train(const VprPcmBufferList &buffers) { return mCore->Train(buffers); }
int VprEngine::Commit(const std::string &text) { return mCore->Commit(text); }
int VprEngine::Prepare() { return mCore->Prepare(); }
int VprEngine::Verify(const VprPcmBufferList &buffers) { return mCore->Verify(buffers); }
int VprEngine::Learn(const std::string &json) { return mCore->Learn(json); }
int VprEngine::Cancel() { return mCore->Cancel(); }

// Returns the first line without its line ending, so "1.2\r\n" gives "1.2". A missing or
// unreadable file, or an exception, gives an empty string.
std::string VprEngine::GetDefaultVersion(const std::string &dir)
{
    constexpr size_t LONGEST_LINE = 1024;  // a longer version line is cut
    try {
        std::FILE *file = std::fopen((dir + "/vpr/vpr_version.txt").c_str(), "rbe");
        if (file == nullptr) {
            return "";
        }
        char bytes[LONGEST_LINE];
        const size_t got = std::fread(bytes, 1, sizeof(bytes), file);
        const bool readOk = std::ferror(file) == 0;
        if (std::fclose(file) != 0 || !readOk) {
            return "";
        }
        std::string line(bytes, got);
        // Without a newline find returns npos, and substr then keeps the whole text.
        line = line.substr(0, line.find('\n'));
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return line;
    } catch (const std::exception &) {
        return "";
    }
}

}  // namespace Vpr
}  // namespace AudioEngine
