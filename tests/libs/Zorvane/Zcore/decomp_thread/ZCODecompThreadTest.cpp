// The decompression service: requests decode on its thread in posting order; refused data
// reaches the requester as a failure; completions by own queue, reply queue, callback, and the
// ARAM transfer's decompress completion.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Zcore/ZCOAramPiece.h"
#include "Zcore/ZCODecompThread.h"
#include "Zcore/ZCOExpHeap.h"
#include "tools/fixtures/archive/compression.h"
#include "tools/fixtures/archive/sample_data.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The root heap and the service thread exist once per process, so they are set up here before the
// first test and shared by all of them. The heap is built before the thread is started.
class Service : public ::testing::Environment {
public:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
    ZCODecompService::startService(8);
  }
};
const auto* const gService = ::testing::AddGlobalTestEnvironment(new Service);

const Bytes kData = kvr::fixtures::mixedData(30000, 11);
const Bytes kYaz0 = kvr::fixtures::encodeYaz0(kData);
const Bytes kYay0 = kvr::fixtures::encodeYay0(kData);

std::uint32_t Size(const Bytes& b) { return static_cast<std::uint32_t>(b.size()); }

TEST(DecompService, SyncRequestsDecodeOrFailWithTheDestinationNotPassedOffAsData) {
  Bytes bad = kYaz0;
  // The header still promises 30000 bytes but only a third of the stream is left, so the failure
  // can come only from running out of input.
  bad.resize(bad.size() / 3);
  Bytes other = kData;
  // Differs from the two accepted magics in the third letter only, so a check of the first two
  // letters would let it through.
  std::memcpy(other.data(), "Yax0", 4);
  const struct {
    const char* name;
    const Bytes* source;
    // The most bytes that may be written. A limit below the decoded size is no failure: 1000
    // delivers the first 1000 of the 30000 bytes.
    std::uint32_t limit;
    bool succeeds;
  } cases[] = {
      {"Yaz0", &kYaz0, Size(kData), true},
      {"Yay0", &kYay0, Size(kData), true},
      {"Yaz0 with a limit", &kYaz0, 1000, true},
      {"a cut Yaz0 stream", &bad, Size(kData), false},
      {"another magic", &other, Size(kData), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The 16 extra bytes keep out[c.limit] inside the vector even at the full 30000, where it is
    // the first byte behind the data.
    Bytes out(kData.size() + 16, 0xEE);
    bool ok = !c.succeeds;
    testing::internal::CaptureStdout();
    ok = ZCODecompService::requestSync(c.source->data(), Size(*c.source), out.data(), c.limit, 0);
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, c.succeeds) << report;
    if (c.succeeds) {
      EXPECT_TRUE(Bytes(out.begin(), out.begin() + c.limit) == Bytes(kData.begin(), kData.begin() + c.limit));
      EXPECT_EQ(out[c.limit], 0xEE) << "written past the limit";
    } else {
      EXPECT_NE(report.find("refused"), std::string::npos) << report;
    }
  }
}

struct TCompletion {
  ZCODecompRequest* request = nullptr;
  int calls = 0;
};
TCompletion gCompletion;
void Completed(ZCODecompRequest* request) {
  gCompletion.request = request;
  ++gCompletion.calls;
}

TEST(DecompService, AsyncRequestsCompleteThroughCallbackReplyQueueOrTheirOwnQueue) {
  Bytes a(kData.size()), b(kData.size()), c(kData.size());
  gCompletion = {};
  ZCODecompRequest* withCallback = ZCODecompService::requestAsync(kYaz0.data(), Size(kYaz0), a.data(), Size(kData), 0, Completed);
  ASSERT_NE(withCallback, nullptr);

  OSMessageRing reply;
  OSMessage replySlot;
  OSSetupMessageRing(&reply, &replySlot, 1);
  ZCODecompRequest* withReply = ZCODecompService::makeRequest(kYay0.data(), Size(kYay0), b.data(), Size(kData), 0, nullptr);
  ASSERT_NE(withReply, nullptr);
  // Set between makeRequest and postRequest: once posted, the request belongs to the service
  // thread, which may finish it before another line runs here.
  withReply->mReplyQueue = &reply;
  ZCODecompService::postRequest(withReply);

  ZCODecompRequest* plain = ZCODecompService::requestAsync(kYaz0.data(), Size(kYaz0), c.data(), Size(kData), 0, nullptr);
  ASSERT_NE(plain, nullptr);
  // Waits for the request posted last. Requests are served in order, so the two before it are
  // finished as well, and the callback's counters can be read.
  EXPECT_TRUE(ZCODecompService::waitRequest(plain, true));
  EXPECT_FALSE(ZCODecompService::waitRequest(plain, false)) << "one completion only";
  OSTakeMessage(&reply, nullptr, kOSMessageBlock);
  // Served in posting order: the callback ran before the later requests completed.
  EXPECT_EQ(gCompletion.calls, 1);
  EXPECT_EQ(gCompletion.request, withCallback);
  // Finished requests stay allocated until the caller deletes them, whichever way their completion
  // was announced.
  for (ZCODecompRequest* r : {withCallback, withReply, plain}) {
    EXPECT_TRUE(r->mSucceeded);
    ZCODecompService::deleteRequest(r);
  }
  EXPECT_EQ(a, kData);
  EXPECT_EQ(b, kData);
  EXPECT_EQ(c, kData);
}

TEST(DecompService, ADecompressCompletionOfAnAramTransferHandsItsRequestToTheService) {
  Bytes out(kData.size());
  ZCODecompRequest* request = ZCODecompService::makeRequest(kYay0.data(), Size(kYay0), out.data(), Size(kData), 0, nullptr);
  ASSERT_NE(request, nullptr);
  // No transfer is started; the command only carries the completion kind and the request, and
  // doneDMA is called by hand as the end of a transfer would call it.
  ZCOAramCommand command(ZCOAramCommand::kFromAram, 0, 0, 0, nullptr, nullptr);
  command.mCompletionKind = ZCOAramCommand::kCompletionDecompress;
  command.mDecompRequest = request;
  ZCOAramPiece::doneDMA(&command.mRequest);
  EXPECT_TRUE(ZCODecompService::waitRequest(request, true));
  EXPECT_TRUE(request->mSucceeded);
  EXPECT_EQ(out, kData);
  // The flag 0 asks without waiting, and the result 0 means that the queue is empty.
  EXPECT_EQ(OSTakeMessage(&command.mQueue, nullptr, 0), 0) << "the command itself is not completed by the decode";
  ZCODecompService::deleteRequest(request);
}

}  // namespace
