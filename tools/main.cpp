// glimmora-content: the content team's tool (encrypt, decrypt, serve). The commands live in
// tools/ContentTool so that tests can run them in-process.
#include "tools/ContentTool.h"

int main(int argc, char** argv) { return tools::runContentTool(argc, argv); }
