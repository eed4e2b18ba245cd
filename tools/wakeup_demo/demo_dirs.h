#ifndef WAKEUP_DEMO_DIRS_H
#define WAKEUP_DEMO_DIRS_H

#include <string>
#include <vector>

namespace WakeupDemo {

bool IsDirectory(const std::string &path);
bool IsReadableFile(const std::string &path);

// A fresh directory below $TMPDIR (or /tmp) with the given subdirectories, removed with the
// object.
class TempTree {
public:
    TempTree() = default;
    ~TempTree();
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;

    bool Make(const std::vector<std::string> &subdirs, std::string &error);
    const std::string &Path() const { return mPath; }

private:
    std::string mPath;
};

// Makes dir and the given subdirectories of it where missing.
bool MakeDirectories(const std::string &dir, const std::vector<std::string> &subdirs, std::string &error);

// What an enrolment leaves in its data directory, as the engines' parameters name it.
struct EnrolledData {
    explicit EnrolledData(const std::string &dir) : root(dir) {}
    std::string root;
    std::string Lexicon() const { return root + "/lexicon"; }
    std::string VoicePrint() const { return root + "/vpr_data"; }
    std::string Backup() const { return root + "/backup"; }
    std::string DspModel() const { return root + "/dsp_model.bin"; }
    // The host's own note of the enrolled word.
    std::string PhraseNote() const { return root + "/phrase.txt"; }
};

// The phrase noted in the data directory; false with a message when there is none.
bool ReadPhraseNote(const EnrolledData &data, std::string &phrase, std::string &error);
// Writes the note through a temporary file and a rename.
bool WritePhraseNote(const EnrolledData &data, const std::string &phrase, std::string &error);

}  // namespace WakeupDemo

#endif
