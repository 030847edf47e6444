// A save through the card save agent, in a process of its own so that a test can kill it part-way:
//   card_agent_save_child CONFIG_FOLDER BACKEND GENERATION [exit]
// Saves the data of the generation into save 0 (creating the file when the card has none), then
// writes the header as the game does after a save. Exit status: 0 saved, 2 to 5 the step that failed.
// With "exit" the process calls exit() while the save's write runs, as a closed window does; the
// write then takes a while, and ends the process with status 86 if it runs on after the process's
// objects began to be destroyed.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "System/CardSaveAgent.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/card/card_api.h"
#include "nimbus/config.h"
#include "tools/fixtures/save_file.h"

namespace {

alignas(32) std::uint8_t gBuffer[8192];
alignas(32) std::uint8_t gWork[40960];
alignas(32) std::uint8_t gStack[4096];

std::atomic<bool> gSlow{false};
std::atomic<bool> gWriting{false};
std::atomic<bool> gTornDown{false};

// Stands for the card layer's own objects, destroyed at exit.
struct Teardown {
  ~Teardown() {
    gTornDown.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
} gTeardown;

std::int32_t slowWrite(CARDFileHandle* file, const void* data, std::int32_t length, std::int32_t offset) {
  if (gSlow.load()) {
    gWriting.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (gTornDown.load()) _exit(86);
  }
  return cardApiOps().write(file, data, length, offset);
}

TCardOps slowOps() {
  TCardOps ops = cardApiOps();
  ops.write = &slowWrite;
  return ops;
}
const TCardOps gSlowOps = slowOps();

std::int32_t wait(TCardSaveAgent& agent) {
  std::int32_t result = agent.pollResult();
  while (result == TCardSaveAgent::kBusy) {
    OSYieldCurrent();
    result = agent.pollResult();
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const bool exitMidWrite = argc == 5 && std::strcmp(argv[4], "exit") == 0;
  if (argc != 4 && !exitMidWrite) {
    std::fputs("usage: card_agent_save_child CONFIG_FOLDER BACKEND GENERATION [exit]\n", stderr);
    return 64;
  }
  nimbus::InitConfig config{};
  config.configPath = argv[1];
  config.logLevel = 2;
  nimbus::set_config(config);
  CARDSelectBackend(static_cast<std::int32_t>(std::strtol(argv[2], nullptr, 10)));
  CARDInit("RQVE", "5X");
  const auto generation = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));

  // Not destroyed at exit, as the application's agent is not.
  auto* agentObject = new TCardSaveAgent(gBuffer, gWork, 0, 14, gStack, sizeof gStack, gSlowOps);
  TCardSaveAgent& agent = *agentObject;
  CardSaveSummary summaries[3];
  agent.requestScan(summaries);
  std::int32_t result = wait(agent);
  if (result == TCardSaveAgent::kNoFile) {
    agent.requestCreateFile();
    if (wait(agent) != 0) return 2;
    agent.requestScan(summaries);
    result = wait(agent);
  }
  if (result != 0) return 3;
  const std::vector<std::uint8_t> data = kvr::fixtures::card_save::data(1116, generation);
  ZSPMemoryOutputStream out;
  agent.openDataWriter(out);
  out.write(data.data(), static_cast<std::int32_t>(data.size()));
  gSlow.store(exitMidWrite);
  agent.requestWriteSave(0);
  if (exitMidWrite) {
    while (!gWriting.load()) OSYieldCurrent();
    std::exit(0);
  }
  if (wait(agent) != 0) return 4;
  agent.openOptionWriter(out);
  agent.requestWriteHeader();
  if (wait(agent) != 0) return 5;
  agent.unmount();
  delete agentObject;
  return 0;
}
