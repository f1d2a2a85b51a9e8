-- The results file of kestrune-batch (SQLite), version 1. Read it with any SQLite client;
-- a results file is marked with PRAGMA application_id = 1262633300 ('KBAT').

-- One row: the batch the file belongs to.
CREATE TABLE batch (
    spot    TEXT    NOT NULL,  -- JSON: the spot payload as kestrune-cli validate normalises it, without "board"
    flops   TEXT    NOT NULL,  -- JSON: [{"flop": "Qs Jh 2h", "weight": 12}, ...], the whole flop set
    created TEXT    NOT NULL,  -- when the file was made, UTC, e.g. 2025-01-31T18:04:05Z
    version INTEGER NOT NULL   -- 1: this layout
);

-- One row per flop that has finished (flops still to solve have none).
CREATE TABLE flops (
    flop           TEXT PRIMARY KEY,  -- "Qs Jh 2h": highest rank first
    weight         REAL NOT NULL,     -- how many of the 22,100 flops it stands for (or the batch file's weight)
    status         TEXT NOT NULL CHECK (status IN ('done', 'failed')),
    iterations     INTEGER,           -- CFR iterations run
    exploitability REAL,              -- % of the pot when the solve ended; NULL if none was measured
    seconds        REAL,              -- wall time of the flop's task: estimate, table, build, solve, records
    peak_rss       INTEGER,           -- bytes, the solve process's peak resident memory
    oop_ev         REAL,              -- OOP's EV at the root, chips
    ip_ev          REAL,              -- IP's EV at the root, chips; NULL when kestrune-cli does not report it
    oop_equity     REAL,              -- OOP's equity at the root, 0..1 (IP's is 1 - oop_equity)
    error          TEXT               -- why a failed flop failed; NULL when done
);

-- The strategy at two decisions of every done flop: OOP's first decision ('oop_root') and IP's
-- decision after OOP checks ('ip_after_check').
CREATE TABLE actions (
    flop         TEXT    NOT NULL REFERENCES flops (flop),
    node         TEXT    NOT NULL CHECK (node IN ('oop_root', 'ip_after_check')),
    action_index INTEGER NOT NULL,  -- the action's place at the node, 0 first
    label        TEXT    NOT NULL,  -- "Check", "Bet 33" (33 % of the pot), "Raise 250", "All-In", ...
    frequency    REAL    NOT NULL,  -- share of the acting player's range (reach-weighted), 0..1
    PRIMARY KEY (flop, node, action_index)
);

-- The solution file of every done flop that was saved (run --save-solutions DIR). Files written
-- before this table existed lack it; resuming such a file adds it.
CREATE TABLE IF NOT EXISTS solutions (
    flop TEXT PRIMARY KEY REFERENCES flops (flop),
    path TEXT NOT NULL,  -- relative to the results file's folder when it lies inside it, else as the workers saw it
    kind TEXT NOT NULL CHECK (kind IN ('full', 'browse'))
);
