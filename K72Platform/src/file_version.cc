/*
 * Stores a version text in an ELF note and finds it again. ReadFileVersion lets ElfFile check the
 * identification bytes and load the section table, then reads each SHT_NOTE section of a plausible
 * size and walks its notes with FindVersionNote until a note of kFileVersionNoteType from
 * kFileVersionNoteOwner yields non-empty text. Every read is checked against the file size first.
 * WriteVersionedFile writes a minimal 64-bit little-endian file: the header, one note, a
 * section-name table, padding to 8, and three section headers.
 */
#include "K72Platform/file_version.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace k72::platform {
namespace {

// Notes larger than this are not ours; never allocate what a damaged header claims.
constexpr uint64_t kMaxNoteSectionSize = 1u << 20;
constexpr uint64_t kMaxSections = 1u << 16;

// A section header's fields widened to 64 bits, so the 32-bit and 64-bit classes share one list.
struct SectionRef {
  uint32_t type;
  uint64_t offset;
  uint64_t size;
  uint64_t align;
};

class ElfFile {
 public:
  // The size is taken once here; if it cannot be read, failbit is set, so every later Read fails.
  explicit ElfFile(const std::filesystem::path &path) : in_(path, std::ios::binary) {
    std::error_code ec;
    size_ = std::filesystem::file_size(path, ec);
    if (ec) in_.setstate(std::ios::failbit);
  }

  // Writing the check as length > size_ - offset avoids overflowing offset + length. With size_
  // 100, offset 90 and length 20, the test 20 > 10 fails the read.
  bool Read(uint64_t offset, void *out, uint64_t length) {
    if (!in_ || offset > size_ || length > size_ - offset) return false;
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char *>(out), static_cast<std::streamsize>(length));
    return static_cast<bool>(in_);
  }

  // The section table, or an empty list when the header is not a little-endian ELF header.
  std::vector<SectionRef> Sections() {
    unsigned char ident[EI_NIDENT];
    if (!Read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) return {};
    if (ident[EI_DATA] != ELFDATA2LSB) return {};
    if (ident[EI_CLASS] == ELFCLASS64) return SectionsOf<Elf64_Ehdr, Elf64_Shdr>();
    if (ident[EI_CLASS] == ELFCLASS32) return SectionsOf<Elf32_Ehdr, Elf32_Shdr>();
    return {};
  }

 private:
  // An entry size other than sizeof(Shdr) is refused, because each entry is read as one Shdr at
  // e_shoff + i * sizeof(Shdr). Any unreadable entry empties the whole list.
  template <typename Ehdr, typename Shdr>
  std::vector<SectionRef> SectionsOf() {
    Ehdr header;
    if (!Read(0, &header, sizeof header)) return {};
    if (header.e_shentsize != sizeof(Shdr) || header.e_shnum == 0 || header.e_shnum > kMaxSections)
      return {};
    std::vector<SectionRef> sections;
    for (uint64_t i = 0; i < header.e_shnum; ++i) {
      Shdr section;
      if (!Read(header.e_shoff + i * sizeof(Shdr), &section, sizeof section)) return {};
      sections.push_back(
          {section.sh_type, section.sh_offset, section.sh_size, section.sh_addralign});
    }
    return sections;
  }

  std::ifstream in_;
  uint64_t size_ = 0;
};

// Rounds value up to a multiple of align, which must not be 0: (5, 4) gives 8 and (8, 4) stays 8.
uint64_t AlignUp(uint64_t value, uint64_t align) {
  return (value + align - 1) / align * align;
}

// Walks the notes of one SHT_NOTE section and returns our version text if present.
std::optional<std::string> FindVersionNote(const std::vector<unsigned char> &notes,
                                           uint64_t align) {
  // Each note is a 12-byte header (name size, description size, type), then the name padded to
  // align, then the description padded to align. The name must fit in full. desc_end is clamped to
  // the section's end, so padding missing after the last note still ends the loop.
  uint64_t pos = 0;
  while (notes.size() - pos >= 12) {
    uint32_t name_size, desc_size, type;
    std::memcpy(&name_size, &notes[pos], 4);
    std::memcpy(&desc_size, &notes[pos + 4], 4);
    std::memcpy(&type, &notes[pos + 8], 4);
    pos += 12;
    uint64_t name_end = pos + AlignUp(name_size, align);
    if (name_end > notes.size()) return std::nullopt;
    if (desc_size > notes.size() - name_end) return std::nullopt;
    uint64_t desc_end = std::min<uint64_t>(name_end + AlignUp(desc_size, align), notes.size());
    std::string_view name(reinterpret_cast<const char *>(&notes[pos]), name_size);
    if (!name.empty() && name.back() == '\0') name.remove_suffix(1);
    if (type == kFileVersionNoteType && name == kFileVersionNoteOwner) {
      const char *desc = reinterpret_cast<const char *>(&notes[name_end]);
      // The text stops at the first NUL or after desc_size bytes, whichever comes first.
      std::string text(desc, strnlen(desc, desc_size));
      if (text.empty()) return std::nullopt;
      return text;
    }
    pos = desc_end;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadFileVersion(const std::filesystem::path &path) {
  ElfFile file(path);
  for (const SectionRef &section : file.Sections()) {
    if (section.type != SHT_NOTE || section.size == 0 || section.size > kMaxNoteSectionSize)
      continue;
    std::vector<unsigned char> notes(section.size);
    if (!file.Read(section.offset, notes.data(), notes.size())) continue;
    // Alignment 8 applies only when the section asks for it; any other value, 0 included, is read
    // as 4.
    if (auto text = FindVersionNote(notes, section.align == 8 ? 8 : 4)) return text;
  }
  return std::nullopt;
}

// Worked layout for text "1.2": desc_size is 4 and the note takes 20 bytes at offset 64. kNames
// takes 29 bytes at 84, ending at 113, so the table starts at 120 after 7 bytes of padding.
bool WriteVersionedFile(const std::filesystem::path &path, std::string_view text) {
  static constexpr char kNames[] = "\0.note.k72.version\0.shstrtab";
  // The count includes the text's terminating NUL.
  const uint32_t desc_size = static_cast<uint32_t>(text.size() + 1);

  std::vector<unsigned char> note(12 + 4 + AlignUp(desc_size, 4), 0);
  const uint32_t name_size = 4, type = kFileVersionNoteType;
  std::memcpy(&note[0], &name_size, 4);
  std::memcpy(&note[4], &desc_size, 4);
  std::memcpy(&note[8], &type, 4);
  // The owner name with its NUL, 4 bytes, matching name_size. ReadFileVersion finds the note only
  // if this equals kFileVersionNoteOwner once the NUL is stripped.
  std::memcpy(&note[12], "K72", 4);
  // The vector's remaining zero bytes supply the text's NUL and the padding to 4.
  std::memcpy(&note[16], text.data(), text.size());

  const uint64_t note_offset = sizeof(Elf64_Ehdr);
  const uint64_t names_offset = note_offset + note.size();
  const uint64_t table_offset = AlignUp(names_offset + sizeof kNames, 8);

  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_NONE;
  header.e_version = EV_CURRENT;
  header.e_ehsize = sizeof(Elf64_Ehdr);
  header.e_shoff = table_offset;
  header.e_shentsize = sizeof(Elf64_Shdr);
  header.e_shnum = 3;
  header.e_shstrndx = 2;

  // Entry 0 stays all zero as ELF's null section. sh_name values 1 and 19 are the offsets of
  // ".note.k72.version" and ".shstrtab" within kNames.
  Elf64_Shdr sections[3]{};
  sections[1].sh_name = 1;
  sections[1].sh_type = SHT_NOTE;
  sections[1].sh_offset = note_offset;
  sections[1].sh_size = note.size();
  sections[1].sh_addralign = 4;
  sections[2].sh_name = 19;
  sections[2].sh_type = SHT_STRTAB;
  sections[2].sh_offset = names_offset;
  sections[2].sh_size = sizeof kNames;
  sections[2].sh_addralign = 1;

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(&header), sizeof header);
  out.write(reinterpret_cast<const char *>(note.data()), static_cast<std::streamsize>(note.size()));
  out.write(kNames, sizeof kNames);
  const std::vector<char> padding(table_offset - (names_offset + sizeof kNames), 0);
  out.write(padding.data(), static_cast<std::streamsize>(padding.size()));
  out.write(reinterpret_cast<const char *>(sections), sizeof sections);
  out.close();
  // The stream state is checked after close, so a failed open, write or close all give false.
  return static_cast<bool>(out);
}

}  // namespace k72::platform
