// Fuzzes the base64 coder. The input is taken both as bytes to send and
// as a received line. Whatever the bytes:
// - DecodeBase64(EncodeBase64(x)) is x, and the encoding is four
//   characters of the alphabet for every three bytes, "=" filling the last
//   group only;
// - decoding passes over every character outside the alphabet and stops
//   at the first "=": it gives what the alphabet characters before that
//   give alone, six bits each, whole bytes only, and those characters are
//   what the result encodes to.
#include <algorithm>
#include <cstdint>
#include <string>

#include "base/testing/fuzz_scratch.h"
#include "scores/packet.h"

namespace {

// The alphabet in value order, as the encoder writes it: a byte of value
// v << 2 begins with the character for v.
std::string Alphabet()
{
  std::string alphabet;
  for (int v = 0; v < 64; v++)
    alphabet += EncodeBase64(std::string(1, static_cast<char>(v << 2)))[0];
  return alphabet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const std::string alphabet = Alphabet();
  SetRunErrorHandler(AbortOnRunError);
  std::string bytes(reinterpret_cast<const char*>(data), size);

  std::string encoded = EncodeBase64(bytes);
  if (DecodeBase64(encoded) != bytes)
    Fault("a round trip changed the bytes");
  size_t padding = (3 - size % 3) % 3;
  if (encoded.size() != (size + 2) / 3 * 4)
    Fault("not four characters for every three bytes");
  size_t first = std::min(encoded.find_first_not_of(alphabet), encoded.size());
  if (first != encoded.size() - padding ||
      encoded.find_first_not_of('=', encoded.size() - padding) != std::string::npos)
    Fault("an encoding outside the alphabet, or \"=\" where no group ends");

  std::string kept;
  for (char ch : bytes) {
    if (ch == '=')
      break;
    if (alphabet.find(ch) != std::string::npos)
      kept += ch;
  }
  std::string decoded = DecodeBase64(bytes);
  if (decoded != DecodeBase64(kept))
    Fault("a character outside the alphabet was taken");
  if (decoded.size() != kept.size() * 6 / 8)
    Fault("not six bits a character in whole bytes");
  std::string again = EncodeBase64(decoded);
  size_t whole = kept.size() / 4 * 4;
  if (again.compare(0, whole, kept, 0, whole) != 0 || (whole == kept.size() && again != kept))
    Fault("the decoded bytes do not encode to the characters they came from");
  if (DecodeBase64(bytes + "=" + bytes) != decoded)
    Fault("decoding went on past \"=\"");
  return 0;
}
