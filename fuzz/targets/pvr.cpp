// PVR textures, plain or wrapped in CCZ or gzip (chosen by the content, as a
// file name would choose it), through to the GL upload.

#include <cstdlib>
#include <cstring>

#include "FuzzTarget.h"
#include "support/zip_support/ZipUtils.h"
#include "textures/CCTexturePVR.h"

using namespace stage2d;

STAGE2D_FUZZ_TARGET(pvr)
{
    fuzz::ensureGL();
    const bool ccz = size >= 4 && memcmp(data, "CCZ", 3) == 0;
    const bool gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
    const std::string path = fuzz::writeInput(ccz ? "input.pvr.ccz" : gzip ? "input.pvr.gz" : "input.pvr", data, size);
    CCTexturePVR* pvr = new CCTexturePVR();
    if (pvr->initWithContentsOfFile(path.c_str())) {
        pvr->release();
    }
    if (ccz) {
        unsigned char* out = nullptr;
        ZipUtils::ccInflateCCZFile(path.c_str(), &out);
        free(out);
    }
    return 0;
}
