#pragma once
// The program-wide state a station has when its login page asks for the client's data:
// settings, registry and program folder of its own inside the data folder. `args` are the
// program's command-line switches (a time-travel instance's "datafile", for one).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>

#include "app/GlueStateUnit.h"
#include "app/LoginUnit.h"
#include "basic/ParamsUnit.h"
#include "data/MandantUnit.h"

namespace {

struct TStation {
  std::string folder;  // the data folder, with a trailing "/"
  std::string prog;
  TCommandLine commandLine;
  std::unique_ptr<TCommandLineScope> commandLineScope;

  explicit TStation(const std::string& dataFolder, std::vector<std::string> args = {})
      : folder(dataFolder) {
    prog = folder + "prog/";
    std::filesystem::create_directories(prog);
    setenv("TESSARO_REGISTRY_ROOT", (prog + "registry").c_str(), 1);
    commandLine.Init(std::move(args), prog + "Tessaro");
    commandLineScope = std::make_unique<TCommandLineScope>(commandLine);
    TMandantState& state = MandantState();
    state.ProgramIniName = prog + "Tessaro.ini";
    state.DataRoot = folder;
    state.DataPath = folder;
    ResetLoginState();
    ResetWinGlue();
  }
  ~TStation() {
    ResetLoginState();
    ResetWinGlue();
  }
};

}  // namespace
