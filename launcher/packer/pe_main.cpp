// kestrel-pe-pack: the packers' command line over the PE format.
#include "pe_format.h"

// Creates the PE format object and lends it by reference to runPacker, whose result becomes the
// exit status; main owns the object until that call has returned.
int main(int argc, char** argv) {
    const auto format = kestrel::pack::makePeFormat();
    return kestrel::pack::runPacker(
        argc, argv, "kestrel-pe-pack",
        "Writes OUT: the Windows launcher IN (PE32 or PE32+; the stub, or an executable packed\n"
        "before)"
        " with its named RCDATA resources replaced, added or removed; its other resources stay.\n"
        "Names are stored upper-case and compared without case.",
        *format);
}
