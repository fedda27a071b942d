# A modem on an exec: line for the dialer's tests (run by tclsh, which leaves the
# terminal's modes alone). Every CR-terminated command it receives is appended to the
# file named by the first argument; ATDT<number> is answered as the number asks:
#   BUSY, NOCARRIER   that result every time
#   SILENT            nothing at all (the dialer's wait runs out)
#   BUSY2...          BUSY for the first two dials, then CONNECT 57600
#   HANGUP...         CONNECT 9600/ARQ, then the line drops four seconds later
#   WELCOME...        CONNECT 57600 with the board's first words in the same write
#   anything else     CONNECT 57600
set log [open [lindex $argv 0] a]
fconfigure $log -buffering line
fconfigure stdin -translation binary -buffering none -blocking 1
fconfigure stdout -translation binary -buffering none
set dials 0
set line ""
proc answer {text} { puts -nonewline stdout "\r\n$text\r\n"; flush stdout }
while {1} {
    set c [read stdin 1]
    if {$c eq ""} {
        if {[eof stdin]} break
        continue
    }
    if {$c ne "\r"} {
        append line $c
        continue
    }
    puts $log $line
    if {[string match ATDT* $line]} {
        incr dials
        switch -glob -- [string range $line 4 end] {
            BUSY { answer BUSY }
            NOCARRIER { answer "NO CARRIER" }
            SILENT { }
            BUSY2* { if {$dials <= 2} { answer BUSY } else { answer "CONNECT 57600" } }
            HANGUP* { answer "CONNECT 9600/ARQ"; after 4000; exit 0 }
            WELCOME* { puts -nonewline stdout "\r\nCONNECT 57600\r\nWelcome\r\nName? "; flush stdout }
            default { answer "CONNECT 57600" }
        }
    }
    set line ""
}
