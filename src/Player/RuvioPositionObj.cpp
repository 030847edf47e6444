// The position table's load from the scene file.
#include "Player/RuvioPositionObj.h"

#include <cstdio>
#include <cstring>

#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"
#include "port/route.h"

void RuvioPositionObj::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  mCount = 0;
  for (std::int32_t i = 0; i < kMaxEntries; ++i) {
    if (stream.remaining() <= kEntryBytes) break;
    // The entry's name is not kept; a name past the buffer is cut there and the rest skipped.
    char name[kNameBuffer];
    stream.readString(name, sizeof name);
    float third[3];
    for (float& v : mPosition[i]) v = ZSGReadF32(stream);
    for (float& v : mRotation[i]) v = ZSGReadF32(stream);
    for (float& v : third) v = ZSGReadF32(stream);
    // A long name can leave too little for the triples: such an entry is not counted (its
    // values, read as zero past the end, stay but are never reached through the count).
    if (stream.hasError()) {
      OSPrintReport("[player] position table: entry %d runs past the end of its block; %d entries kept\n", i, i);
      break;
    }
    mCount = i + 1;
  }
  // The trace shows the count and the first entry's position (the origin for an empty table).
  char count[16];
  std::snprintf(count, sizeof count, "%d", mCount);
  port::trace_object("positions", count, reinterpret_cast<const std::uint8_t*>(mName), std::strlen(mName),
                     {mPosition[0][0], mPosition[0][1], mPosition[0][2]});
}
