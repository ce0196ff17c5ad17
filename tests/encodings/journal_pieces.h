#pragma once

// Pieces of the stand-in's journal lines for the appointments of the export in this folder,
// as they arrive read three ways. Shared by the tests that post it through the window and
// through the command-line converter.
#include <string>
#include <vector>

namespace encodings {

struct JournalPieces {
  std::vector<std::string> characters;   // the characters themselves: read by the right rule
  std::vector<std::string> as_ansi;      // UTF-8 read through the ANSI code page (1252 here)
  std::vector<std::string> spelled_out;  // the ASCII-only export
};

inline JournalPieces journal_pieces() {
  const std::string munich = R"(Treffen in M\u00FCnchen)";
  const std::string garbled = R"(Treffen in M\u00C3\u00BCnchen)";
  return {
      {"subject=BSTR:\"" + munich + "\"",
       "BodyText=BSTR:\"" + munich + R"(\r\nGr\u00FC\u00DFe an Zo\u00EB; Preis 5 \u20AC")",
       R"(subject=BSTR:"Caf\u00E9")"},
      {"subject=BSTR:\"" + garbled + "\"",
       "BodyText=BSTR:\"" + garbled +
           R"(\r\nGr\u00C3\u00BC\u00C3\u0178e an Zo\u00C3\u00AB; Preis 5 \u00E2\u201A\u00AC")",
       R"(subject=BSTR:"Caf\u00C3\u00A9")"},
      {R"(subject=BSTR:"Treffen in Muenchen")",
       R"(BodyText=BSTR:"Treffen in Muenchen\r\nGruesse an Zoe; Preis 5 EUR")",
       R"(subject=BSTR:"Cafe")"},
  };
}

}  // namespace encodings
