// Fuzzes the packet line. The input is what a peer sent after the tag,
// taken whole and cut to 255 as the import cuts a decoded line, and also
// the fields of a record of our own: cash, mode, then name, board and
// date split at zero bytes. Whatever the bytes:
// - RecordFromLine gives fields within their limits (name 30, board 40,
//   date 15) and none holding the "^" it splits at;
// - RecordLine of that record is the tag, the fields and ";", short
//   enough that its base64 form is read whole by an import, and it reads
//   back as the same record, through base64 as well;
// - a record of our own whose texts hold no "^" comes back as it was
//   with its fields cut.
#include <algorithm>
#include <cstdint>
#include <string>

#include "base/strutil.h"
#include "base/testing/fuzz_scratch.h"
#include "scores/packet.h"

namespace {

bool SameRecord(const TScoreRecord& a, const TScoreRecord& b)
{
  return a.Name == b.Name && a.Cash == b.Cash && a.Date == b.Date && a.Mode == b.Mode &&
         a.Bbs == b.Bbs;
}

void CheckFields(const TScoreRecord& r)
{
  if (r.Name.size() > kScoreNameMax || r.Bbs.size() > kScoreBbsMax || r.Date.size() > kScoreDateMax)
    Fault("a field longer than its limit");
  for (const std::string* text : {&r.Name, &r.Bbs, &r.Date})
    if (text->find('^') != std::string::npos)
      Fault("a \"^\" inside a field");
}

// The line a finished game sends, and what a peer makes of it.
void CheckSent(const TScoreRecord& r, const TScoreRecord& want)
{
  std::string line = RecordLine(r);
  std::string tag = std::string(kPacketTag) + "^";
  if (line.compare(0, tag.size(), tag) != 0 || line.back() != ';')
    Fault("a record line without tag or \";\"");
  std::string packet = EncodeBase64(line);
  if (packet.size() > kMaxText)
    Fault("a packet line longer than an import reads");
  TScoreRecord back = RecordFromLine(line);
  if (!SameRecord(back, want))
    Fault("a record changed on its way through RecordLine");
  if (!SameRecord(RecordFromLine(CutText(DecodeBase64(packet))), want))
    Fault("a record changed on its way through base64");
  if (RecordLine(back) != line)
    Fault("RecordLine of a record read back differs");
}

std::string Without(std::string text, char ch)
{
  text.erase(std::remove(text.begin(), text.end(), ch), text.end());
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  SetRunErrorHandler(AbortOnRunError);
  std::string bytes(reinterpret_cast<const char*>(data), size);

  for (const std::string& line : {kPacketTag + bytes, CutText(kPacketTag + bytes)}) {
    TScoreRecord r = RecordFromLine(line);
    CheckFields(r);
    CheckSent(r, r);
  }

  if (size < 5)
    return 0;
  TScoreRecord own;
  own.Cash = static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 | uint32_t{data[3]} << 24);
  own.Mode = data[4];
  std::string texts = Without(bytes.substr(5), '^');
  own.Name = WordAt(1, texts, '\0');
  own.Bbs = WordAt(2, texts, '\0');
  own.Date = WordAt(3, texts, '\0');
  TScoreRecord cut = own;
  CutScoreFields(cut);
  CheckSent(own, cut);
  return 0;
}
