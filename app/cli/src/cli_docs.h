#pragma once
// The man pages and shell completions, made from cli_reference.h's tables
// at build time (harkling-docs writes them into the build folder).

#include <string>

std::string CliManPage();      // harkling-cli(1), roff
std::string DialogManPage();   // harkling(1), roff
std::string BashCompletion();  // for /usr/share/bash-completion/completions/harkling-cli
std::string ZshCompletion();   // _harkling-cli, for a folder on zsh's fpath
