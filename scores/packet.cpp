/*
 * Turns score records into base64 packet lines and back, working on strings alone. On the way out
 * a record is joined with its id and encoded; on the way in a packet's text is cut into lines,
 * each is decoded, checked for the tag and split into fields. A line without a usable id gets one
 * hashed from where it stood and what it said.
 */
#include "scores/packet.h"

#include <algorithm>

#include "base/strutil.h"

static const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string EncodeBase64(const std::string& bytes)
{
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes fill 24 bits, read out as four 6-bit values. A lone "f" (0x66) gives 25 and 32,
    // "Zg", and "==" stands for the two missing bytes.
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size())
      group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size())
      group |= static_cast<uint8_t>(bytes[i + 2]);
    text += kBase64Alphabet[(group >> 18) & 63];
    text += kBase64Alphabet[(group >> 12) & 63];
    text += i + 1 < bytes.size() ? kBase64Alphabet[(group >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? kBase64Alphabet[group & 63] : '=';
  }
  return text;
}

static int Base64Value(char ch)
{
  if (ch >= 'A' && ch <= 'Z')
    return ch - 'A';
  if (ch >= 'a' && ch <= 'z')
    return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9')
    return ch - '0' + 52;
  if (ch == '+')
    return 62;
  if (ch == '/')
    return 63;
  return -1;
}

std::string DecodeBase64(const std::string& text)
{
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  for (char ch : text) {
    if (ch == '=')
      break;
    int value = Base64Value(ch);
    if (value < 0)
      continue;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    // count is the number of low bits not yet given out; older bits above them are masked off.
    // "Zg" brings 12 bits: 8 become "f", and the 4 left over are dropped at the end.
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

std::string RecordLine(TScoreRecord record, const std::string& id)
{
  // The record came by value, so cutting its fields leaves the caller's copy whole.
  CutScoreFields(record);
  return std::string(kPacketTag) + "^" + record.Name + "^" + IntToText(record.Cash) + "^" +
         record.Bbs + "^" + record.Date + "^" + IntToText(record.Mode) + ";" + id;
}

std::string PacketLine(const TScoreRecord& record, const std::string& id)
{
  return EncodeBase64(RecordLine(record, id));
}

static bool IdChar(char ch)
{
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
         ch == '-' || ch == '_';
}

std::string PacketIdOf(const std::string& line)
{
  std::string mode = WordAt(6, line, '^');
  size_t close = mode.find(';');
  if (close == std::string::npos)
    return "";
  // A sixth field of "0;ab" gives "ab", while "0;" gives an empty id, the same answer as for a bad
  // one.
  std::string id = mode.substr(close + 1);
  if (id.size() > kPacketIdMax || !std::all_of(id.begin(), id.end(), IdChar))
    return "";
  return id;
}

TScoreRecord RecordFromLine(const std::string& line)
{
  TScoreRecord record;
  record.Name = CutText(WordAt(2, line, '^'), kScoreNameMax);
  record.Cash = TextToInt(WordAt(3, line, '^'));
  record.Bbs = CutText(WordAt(4, line, '^'), kScoreBbsMax);
  record.Date = CutText(WordAt(5, line, '^'), kScoreDateMax);
  std::string mode = WordAt(6, line, '^');
  size_t close = mode.find(';');
  if (close != std::string::npos)
    mode.resize(close);
  record.Mode = static_cast<uint8_t>(TextToInt(mode) & 0xFF);
  return record;
}

std::string PacketName(const std::string& board, const std::string& id,
                       const std::string& postfix)
{
  std::string tag;
  for (char ch : board) {
    // The limit counts characters kept, not read: "The Far Side BBS!" becomes "thefarsidebb".
    if (tag.size() >= kPacketBoardMax)
      break;
    if (ch >= 'A' && ch <= 'Z')
      tag += static_cast<char>(ch - 'A' + 'a');
    else if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
      tag += ch;
  }
  if (tag.empty())
    tag = "board";
  return kPacketPrefix + tag + "-" + id + postfix;
}

// 64-bit FNV-1a, enough to tell the lines of the packets one board meets.
static uint64_t Fnv1a(uint64_t hash, const std::string& bytes)
{
  for (unsigned char b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string DerivedPacketId(const std::string& packetName, size_t lineIndex,
                            const std::string& line)
{
  uint64_t hash = 0xcbf29ce484222325ULL;
  hash = Fnv1a(hash, packetName);
  // The zero bytes fence off the index. Without them name "a1" with index 2 would hash the same as
  // name "a" with index 12.
  hash = Fnv1a(hash, std::string(1, '\0') + std::to_string(lineIndex) + '\0');
  hash = Fnv1a(hash, line);
  static const char kHex[] = "0123456789abcdef";
  // Five characters and 16 hex digits make 21, within kPacketIdMax and all allowed by IdChar.
  std::string id = "line-";
  for (int shift = 60; shift >= 0; shift -= 4)
    id += kHex[(hash >> shift) & 15];
  return id;
}

TPacketText ParsePacketText(const std::string& packetName, const std::string& text)
{
  TPacketText packet;
  packet.Whole = !text.empty() && (text.back() == '\n' || text.back() == '\r');
  size_t at = 0, index = 0;
  while (at < text.size()) {
    std::string line = NextLine(text, at, kPacketLineMax);
    // Garbled and untagged lines are numbered too, so a line's derived id depends on its place in
    // the text and not on which lines before it were accepted.
    size_t place = index++;
    std::string decoded = CutText(DecodeBase64(line), kMaxText);
    // The 5 is the length of kPacketTag and must change with it. A shorter text simply compares
    // unequal.
    if (decoded.compare(0, 5, kPacketTag) != 0)
      continue;
    // Set before the name is looked at, so a packet with only nameless records still counts as
    // tagged.
    packet.Tagged = true;
    TScoreRecord record = RecordFromLine(decoded);
    if (record.Name.empty())
      continue;
    if (packet.Lines.size() >= kPacketRecordCap) {
      packet.Skipped++;
      continue;
    }
    std::string id = PacketIdOf(decoded);
    // The hash takes the line as it was read, still in base64, not the decoded text.
    if (id.empty())
      id = DerivedPacketId(packetName, place, line);
    packet.Lines.push_back({record, id});
  }
  return packet;
}
