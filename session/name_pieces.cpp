/*
 * Cuts a name into byte-limited pieces, measuring one UTF-8 sequence at a time.
 */
#include "session/name_pieces.h"

#include "session/receiver_protocol.h"

namespace castora::proto {
namespace {

// Length of the UTF-8 sequence starting at text[i]; 1 for a byte that starts none.
size_t SequenceLength(std::string_view text, size_t i) {
  auto lead = static_cast<unsigned char>(text[i]);
  size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of the text counts as one byte, which keeps the loop below
  // inside the text.
  if (i + n > text.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

}  // namespace

std::vector<std::string> SplitNamePieces(std::string_view utf8Name) {
  std::vector<std::string> pieces;
  std::string piece;
  for (size_t i = 0; i < utf8Name.size();) {
    size_t n = SequenceLength(utf8Name, i);
    // Ten bytes plus a three-byte character make 13, so the piece closes at ten. As n is at most
    // 4, an empty piece is not pushed.
    if (piece.size() + n > kNamePieceMaxBytes) {
      pieces.push_back(std::move(piece));
      piece.clear();
    }
    piece.append(utf8Name.substr(i, n));
    i += n;
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

}  // namespace castora::proto
