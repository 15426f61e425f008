/* relocated_data.ld - keeps the pages the loader relocates out of reach of its first read.
   The loader reads the program's dynamic section before it relocates anything, and that read
   makes the system map the neighbouring file pages too (up to 64 KiB around it, read-only).
   Each of those pages that the loader then relocates is copied on a write to a page already
   mapped, which also flushes the address-translation cache: on a virtual machine that flush
   cost most of the loader's time. Alone in a 64 KiB window of its own, the dynamic section
   (with the offset tables that follow it) takes nothing else along, and the pointer tables below it
   and the data above it are copied on their first write, with nothing to flush. The gaps are
   address space only: no page of them is ever touched. */
SECTIONS
{
  .relocated_data_gap_low : { . = ALIGN(0x10000); }
}
INSERT BEFORE .dynamic;
SECTIONS
{
  .relocated_data_gap_high : { . = ALIGN(0x10000); }
}
INSERT BEFORE .data;
