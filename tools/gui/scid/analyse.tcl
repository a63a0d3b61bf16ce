#!/usr/bin/tclsh
# Drives kestrel with Scid's own engine code (Debian's scid 4.7,
# /usr/share/scid/tcl/enginecomm.tcl, the layer behind its analysis window),
# headless under tclsh: Scid's handshake (uci first, xboard after 2 s without
# an answer), its option list, SetOptions (Hash), NewGame for an analysis,
# then for each position an infinite analysis that Scid stops after a second
# and an analysis to a fixed depth. Checks what Scid reads: the protocol, the
# options, the engine's name, and InfoPV replies with a depth, a score and a
# line of moves for every position (a mate score where there is a mate); and
# that every line kestrel wrote is a UCI line and every go got one bestmove.
# Usage: tclsh tools/gui/scid/analyse.tcl KESTREL [LOG]   (exit status 1 on a fault)
set kestrel [lindex $argv 0]
set logfile [expr {[llength $argv] > 1 ? [lindex $argv 1] : "/dev/null"}]
# Scid declares the uci namespace in its analysis code, loaded before this.
namespace eval uci {}
source /usr/share/scid/tcl/enginecomm.tcl

set log [open $logfile w]
set faults 0
proc fault {text} {
    global faults
    incr faults
    puts "FAULT: $text"
}
set received {}
set sent {}
::engine::setLogCmd k \
    [list apply {{line} { global log received; lappend received $line; puts $log "< $line" }}] \
    [list apply {{line} { global log sent; lappend sent $line; puts $log "> $line" }}]

# Every message Scid's layer passes up, in order.
set replies {}
proc on_reply {msg} {
    global replies
    lappend replies $msg
    set ::reply_seen [llength $replies]
}
proc wait_for {type {ms 10000}} {
    global replies
    set deadline [expr {[clock milliseconds] + $ms}]
    while {[clock milliseconds] < $deadline} {
        foreach msg $replies {
            if {[lindex $msg 0] eq $type} {
                set replies [lrange $replies [expr {[lsearch -exact $replies $msg] + 1}] end]
                return $msg
            }
        }
        after 20 {set ::tick 1}
        vwait ::tick
    }
    fault "no $type from Scid's engine layer within $ms ms"
    return ""
}
# The InfoPV replies that came in `ms` milliseconds.
proc collect_pv {ms} {
    global replies
    after $ms {set ::collected 1}
    vwait ::collected
    set pvs [lmap m $replies {expr {[lindex $m 0] eq "InfoPV" ? [lindex $m 1] : [continue]}}]
    set replies [lmap m $replies {expr {[lindex $m 0] eq "InfoPV" ? [continue] : $m}}]
    return $pvs
}

::engine::connect k on_reply $kestrel {}
set config [wait_for InfoConfig]
lassign [lindex $config 1] protocol clients options
puts "Scid's handshake: protocol $protocol"
if {$protocol ne "uci"} { fault "Scid took kestrel for a $protocol engine" }
set names [lmap o $options {lindex $o 0}]
puts "options as Scid reads them: [join [lmap o $options {format {%s (%s, default %s)} [lindex $o 0] [lindex $o 2] [lindex $o 3]}] {; }]"
foreach name {Hash Ponder {Clear Hash} myname} {
    if {$name ni $names} { fault "Scid did not read the option $name" }
}

::engine::send k SetOptions [list [list Hash 16]]
wait_for InfoConfig
::engine::send k NewGame [list analysis post_pv]
wait_for InfoReady

# FEN, what it is, and whether its analysis must find a mate.
set positions {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" "the initial position" 0}
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" "a middlegame" 0}
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1" "a mate in one" 1}
    {"k7/7Q/1K6/8/8/8/8/8 b - - 0 1" "mated in one" 1}
}
foreach entry $positions {
    lassign $entry fen what mate
    foreach {limits ms} {{} 1000 {{depth 5}} 60000} {
        ::engine::send k Go [list "position fen $fen" $limits]
        wait_for InfoGo
        if {$limits eq ""} {
            set pvs [collect_pv $ms]
            ::engine::send k StopGo
            wait_for InfoReady
        } else {
            # A Go with limits ends at kestrel's bestmove, after which Scid
            # waits for no reply: any message sent before would stop it.
            set deadline [expr {[clock milliseconds] + $ms}]
            while {$::engconn(waitReply_k) eq "Go" && [clock milliseconds] < $deadline} {
                after 20 {set ::tick 1}
                vwait ::tick
            }
            if {$::engconn(waitReply_k) eq "Go"} { fault "$what: the search to [join $limits] did not end" }
            set pvs [collect_pv 10]
        }
        set kind [expr {$limits eq "" ? "infinite, stopped after $ms ms" : [join $limits]}]
        if {[llength $pvs] == 0} {
            fault "$what ($kind): no InfoPV"
            continue
        }
        set last [lindex $pvs end]
        lassign $last multipv depth seldepth nodes nps hashfull tbhits time score type wdl pv
        puts [format "%-22s %-30s %2d InfoPV, last: depth %s score %s %s nodes %s time %s pv %s" \
                  $what $kind [llength $pvs] $depth $type $score $nodes $time $pv]
        foreach p $pvs {
            lassign $p multipv depth seldepth nodes nps hashfull tbhits time score type wdl line
            if {![string is integer -strict $depth] || ![string is integer -strict $score] || $type ni {cp mate} ||
                ![regexp {^[a-h][1-8][a-h][1-8]q?$} $line]} {
                fault "$what: Scid read $p"
                break
            }
        }
        if {$mate && $type ne "mate"} { fault "$what ($kind): no mate score read" }
    }
}

::engine::close k
after 300 {set ::closed 1}
vwait ::closed
close $log
# kestrel's lines, as Scid's log hook saw them.
set gos [llength [lsearch -all $sent "go *"]]
set bestmoves [llength [lsearch -all $received "bestmove *"]]
puts "kestrel got $gos go and wrote $bestmoves bestmove, [llength [lsearch -all $received {info depth *}]] info lines"
if {$gos != $bestmoves} { fault "$gos go but $bestmoves bestmove" }
set form {^(|id (name|author) .+|option name .+|uciok|readyok|info string .+|info depth [0-9]+ score (cp|mate) -?[0-9]+ time [0-9]+ nodes [0-9]+ nps [0-9]+ pv [a-h][1-8][a-h][1-8]q?|bestmove ([a-h][1-8][a-h][1-8]q?|0000)( ponder [a-h][1-8][a-h][1-8]q?)?)$}
foreach line $received {
    if {![regexp $form $line]} { fault "kestrel wrote \"$line\"" }
}
puts "scid: $faults fault(s)"
exit [expr {$faults ? 1 : 0}]
