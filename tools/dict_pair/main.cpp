// Builds a pronunciation dictionary pair (trie file and heap file) from a UTF-8 text list:
//   wakeup_dict_pair <list> <trie path> <heap path>
// Each line of the list is a word followed by its heap fields, TAB-separated.
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "dict_pair_writer.h"

namespace {
constexpr int EXIT_USAGE = 2;

int Run(int argc, char **argv)
{
    if (argc != 4) {
        std::cerr << "usage: wakeup_dict_pair <list> <trie path> <heap path>\n";
        return EXIT_USAGE;
    }
    std::ifstream list(argv[1], std::ios::binary);
    if (!list.is_open()) {
        std::cerr << "wakeup_dict_pair: cannot open " << argv[1] << "\n";
        return 1;
    }
    std::vector<WakeupTools::DictWord> words;
    std::string error;
    if (!WakeupTools::ReadDictList(list, words, error) ||
        !WakeupTools::WriteDictPair(std::move(words), argv[2], argv[3], error)) {
        std::cerr << "wakeup_dict_pair: " << error << "\n";
        return 1;
    }
    return 0;
}
}  // namespace

int main(int argc, char **argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception &) {
        std::cerr << "wakeup_dict_pair: out of memory\n";
    }
    return 1;
}
