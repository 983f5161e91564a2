// The tweak admits a process by its executable path, and installs once per process: test
// binaries re-run themselves as SpringBoard and install with the switch on before any test.
#pragma once

int runTweakTestsAsSpringBoard(int argc, char** argv, const char* screenProfile);
