// The executable's entry point of every extension: the host's.
#include "platform/extensionkit/host/NSExtensionMain.h"

int main(int argc, char** argv) { return platform::extensionkit::NSExtensionMain(argc, argv); }
