#ifndef STAGE2D_TESTS_SUPPORT_CORPUSFILE_H
#define STAGE2D_TESTS_SUPPORT_CORPUSFILE_H

#include <string>

// A file of the shared third-party corpus, by its path below the corpus
// folder (corpus tests are compiled only when that folder exists).
inline std::string corpusFile(const std::string& relative)
{
    return std::string(STAGE2D_CORPUS_DIR) + "/" + relative;
}

#endif
