// code_chunks.cpp - layouts of the code chunks written by the data-file writer.
#include "datafile/code_chunks.h"

#include "datafile/header_chunks.h"

#include <stdexcept>

namespace datafile {

// Writes the header and the code-related chunks through a shared Writer, using labels for
// positions not yet known. CodeChunkWriter keeps one label per code entry, made by DeclareCode or
// by Code itself, and binds it where that entry's bytecode lands. Func and Vari then name each use
// as an entry and an offset, and thread a chain through the operands of the code. The labels must
// therefore exist before a chunk with occurrences is written.
void WriteHeader(Writer& w, const HeaderInfo& info) {
    Gen8Info gen8;
    gen8.formatVersion = info.formatVersion;
    gen8.majorVersion = info.majorVersion;
    gen8.optionFlags = info.optionFlags;
    gen8.projectName = info.projectName;
    gen8.displayName = info.projectName;
    WriteGen8(w, gen8);
}

// May be called ahead of Code so that other chunks can refer to the entries early. Code must then
// be given the same number of entries.
void CodeChunkWriter::DeclareCode(size_t entryCount) {
    if (!m_code.empty()) throw std::logic_error("code declared twice");
    for (size_t i = 0; i < entryCount; ++i) m_code.push_back(m_w.NewLabel());
}

void CodeChunkWriter::Code(const std::vector<CodeEntry>& entries) {
    if (m_code.empty()) DeclareCode(entries.size());
    if (m_code.size() != entries.size()) throw std::logic_error("declared code count differs");
    std::vector<Label> own(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const int p = entries[i].parent;
        // Sharing bytecode is limited to the new format and to one level: a parent must be in
        // range and have no parent itself.
        if (p >= 0 && (!m_newFormat || p >= static_cast<int>(entries.size()) || entries[p].parent >= 0))
            throw std::logic_error("bad parent entry");
    }
    m_w.BeginChunk("CODE");
    m_w.U32(static_cast<uint32_t>(entries.size()));
    std::vector<Label> records;
    for (size_t i = 0; i < entries.size(); ++i) {
        records.push_back(m_w.NewLabel());
        m_w.Offset(Ref{records.back(), 0});
    }
    if (m_newFormat) {
        // Bytecode blobs first, then the fixed records that point back at them. Each parent's
        // shared entries are listed once (a program may hold tens of thousands of entries).
        std::vector<std::vector<size_t>> shared(entries.size());
        for (size_t j = 0; j < entries.size(); ++j)
            if (entries[j].parent >= 0) shared[static_cast<size_t>(entries[j].parent)].push_back(j);
        for (size_t i = 0; i < entries.size(); ++i) {
            // Shared entries own no bytes; their labels are bound together with the parent's.
            if (entries[i].parent >= 0) continue;
            m_w.Bind(m_code[i]);
            // A shared entry's chains are positions in its parent's bytecode.
            for (size_t j : shared[i]) m_w.Bind(m_code[j]);
            m_w.Bytes(entries[i].bytecode);
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            const CodeEntry& e = entries[i];
            // A shared entry records the length and position of its parent's whole bytecode, and
            // its own start goes into entryOffset.
            const size_t owner = e.parent >= 0 ? static_cast<size_t>(e.parent) : i;
            m_w.Bind(records[i]);
            m_w.String(e.name);
            m_w.U32(static_cast<uint32_t>(entries[owner].bytecode.size()));
            m_w.U16(e.locals);
            m_w.U16(e.argWord);
            m_w.Relative(Ref{e.parent >= 0 ? m_code[owner] : m_code[i], 0});
            m_w.U32(e.entryOffset);
        }
    } else {
        // Here the bytecode follows its record directly, so no pointer to it is written.
        for (size_t i = 0; i < entries.size(); ++i) {
            m_w.Bind(records[i]);
            m_w.String(entries[i].name);
            m_w.U32(static_cast<uint32_t>(entries[i].bytecode.size()));
            m_w.Bind(m_code[i]);
            m_w.Bytes(entries[i].bytecode);
        }
    }
    m_w.EndChunk();
}

// Only the entry index is checked; the offset is taken as given.
Ref CodeChunkWriter::At(const Occurrence& o) const {
    if (o.entry < 0 || o.entry >= static_cast<int>(m_code.size())) throw std::logic_error("occurrence in an unknown entry");
    return Ref{m_code[o.entry], o.offset};
}

// Each operand, 4 bytes past its instruction, receives the distance to the next use. Uses at 8, 20
// and 44 put 12 into the operand at 12 and 24 into the one at 24. The last operand isn't patched,
// and lists of one or none need no patch.
void CodeChunkWriter::Chain(const std::vector<Occurrence>& occ, uint32_t mask) {
    for (size_t i = 0; i + 1 < occ.size(); ++i) {
        Ref operand = At(occ[i]);
        operand.addend += 4;
        m_w.PatchDifference(operand, At(occ[i + 1]), At(occ[i]), mask);
    }
}

// Count and first position can be overridden independently. An empty list writes 0 for the
// position, as there is no first use to point at.
void CodeChunkWriter::ChainHead(const std::vector<Occurrence>& occ, std::optional<uint32_t> count,
                                std::optional<uint32_t> first) {
    m_w.U32(count ? *count : static_cast<uint32_t>(occ.size()));
    if (first)
        m_w.U32(*first);
    else if (occ.empty())
        m_w.U32(0);
    else
        m_w.Offset(At(occ.front()));
}

void CodeChunkWriter::Func(const std::vector<FuncRecord>& records, const std::vector<ScriptLocals>& locals) {
    m_w.BeginChunk("FUNC");
    if (m_newFormat) m_w.U32(static_cast<uint32_t>(records.size()));
    for (const FuncRecord& r : records) {
        m_w.String(r.name);
        ChainHead(r.occurrences, r.countOverride, r.firstOverride);
        // A call operand carries no flags, so the distance may use the whole word.
        Chain(r.occurrences, 0xffffffffu);
    }
    if (m_newFormat) {
        m_w.U32(static_cast<uint32_t>(locals.size()));
        for (const ScriptLocals& l : locals) {
            m_w.U32(static_cast<uint32_t>(l.names.size()));
            m_w.String(l.script);
            for (size_t j = 0; j < l.names.size(); ++j) {
                m_w.U32(static_cast<uint32_t>(j));
                m_w.String(l.names[j]);
            }
        }
    }
    m_w.EndChunk();
}

// The three totals come first and no record count is written.
void CodeChunkWriter::Vari(uint32_t globals, uint32_t instances, uint32_t maxLocals, const std::vector<VariRecord>& records) {
    m_w.BeginChunk("VARI");
    m_w.U32(globals);
    m_w.U32(instances);
    m_w.U32(maxLocals);
    for (const VariRecord& r : records) {
        m_w.String(r.name);
        m_w.I32(r.scope);
        m_w.I32(r.id);
        ChainHead(r.occurrences, r.countOverride, r.firstOverride);
        // The mask keeps distances out of the top four bits, where variable operands hold their
        // reference flags.
        Chain(r.occurrences, 0x0fffffffu);
    }
    m_w.EndChunk();
}

void CodeChunkWriter::VariOld(const std::vector<VariRecord>& records) {
    m_w.BeginChunk("VARI");
    for (const VariRecord& r : records) {
        m_w.String(r.name);
        ChainHead(r.occurrences, r.countOverride, r.firstOverride);
        // This form leaves only the top three bits out of the distance.
        Chain(r.occurrences, 0x1fffffffu);
    }
    m_w.EndChunk();
}

void CodeChunkWriter::Scripts(const std::vector<std::optional<ScriptRecord>>& scripts) {
    m_w.BeginChunk("SCPT");
    m_w.U32(static_cast<uint32_t>(scripts.size()));
    std::vector<Label> records;
    for (const auto& s : scripts) {
        // An empty slot still takes its place in the table, so the indexes of later scripts don't
        // shift.
        records.push_back(s ? m_w.NewLabel() : Label{});
        m_w.Offset(Ref{records.back(), 0});
    }
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (!scripts[i]) continue;
        m_w.Bind(records[i]);
        m_w.String(scripts[i]->name);
        m_w.U32(scripts[i]->codeIndex);
    }
    m_w.EndChunk();
}

// Indexes are written in the order given, repeats included.
void CodeChunkWriter::CodeList(const char* tag, const std::vector<int32_t>& codeIndexes) {
    m_w.BeginChunk(tag);
    m_w.U32(static_cast<uint32_t>(codeIndexes.size()));
    for (int32_t c : codeIndexes) m_w.I32(c);
    m_w.EndChunk();
}

}  // namespace datafile
