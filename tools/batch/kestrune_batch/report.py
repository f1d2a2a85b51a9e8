"""Reports of a results file: weighted action frequencies and EVs overall and by texture, as
CSV, a self-contained HTML page with charts, or a few lines of text."""

import csv
import html
import io
import textwrap
from dataclasses import dataclass, field

from . import database
from .errors import BatchError
from .flops import FEATURES, textures

NODES = {"oop_root": "OOP first decision", "ip_after_check": "IP after OOP checks"}
FEATURE_TITLES = {
    "high_card": "High card",
    "suit_pattern": "Suit pattern",
    "pairing": "Paired or unpaired",
    "connectedness": "Connectedness",
}
COLUMNS = ["flop", "weight", "status", "iterations", "exploitability", "seconds", "peak_rss", "oop_ev", "ip_ev",
           "oop_equity", "error"]

# The interface's action colours: check, call, fold, all-in, and bets from the largest (the
# strongest red) to the smallest.
_CHECK, _CALL, _FOLD, _ALL_IN = "#fab100", "#2aabdb", "#2f2f4b", "#ff273a"
_BETS = ["#c81e36", "#ec4759", "#f06c7a", "#f4919b", "#f7b5bd", "#f9c8cd", "#fbdade"]


@dataclass
class Results:
    path: str
    spot: dict
    flop_set: list  # [{"flop", "weight"}], the batch's whole set
    created: str
    rows: list  # one dict per recorded flop: the flops table's columns + textures + "actions"
    labels: dict = field(default_factory=dict)  # node -> labels in action order


def load(path):
    """The results file at path, read-only; BatchError for a file that is not one."""
    data = database.load_results(path)
    rows = []
    first_index = {node: {} for node in NODES}
    for row in data["flops"]:
        row = dict(row)
        row.update(textures(row["flop"]))
        row["actions"] = {}
        for node in NODES:
            entries = data["actions"].get((row["flop"], node), [])
            row["actions"][node] = {label: frequency for _, label, frequency in entries}
            for index, label, _ in entries:
                first_index[node][label] = min(index, first_index[node].get(label, index))
        rows.append(row)
    labels = {node: sorted(seen, key=lambda label: (seen[label], _size(label), label))
              for node, seen in first_index.items()}
    batch = data["batch"]
    return Results(path=path, spot=batch["spot"], flop_set=batch["flops"], created=batch["created"], rows=rows,
                   labels=labels)


def _size(label):
    try:
        return float(label.split()[-1])
    except ValueError:
        return 0.0


def done_rows(results):
    return [row for row in results.rows if row["status"] == "done"]


def weighted_frequencies(rows, node, labels):
    """{label: sum of weight x frequency / sum of weight} over rows that have the node."""
    held = [row for row in rows if row["actions"][node]]
    total = sum(row["weight"] for row in held)
    return {label: sum(row["weight"] * row["actions"][node].get(label, 0.0) for row in held) / total if total else 0.0
            for label in labels}


def weighted_mean(rows, column):
    """Weighted mean of a column over rows where it is not empty; None when none has it."""
    held = [row for row in rows if row[column] is not None]
    total = sum(row["weight"] for row in held)
    return sum(row["weight"] * row[column] for row in held) / total if total else None


def by_texture(rows, feature):
    """[(category, rows of that category)] in the feature's category order, empty ones left out."""
    return [(category, [r for r in rows if r[feature] == category]) for category in FEATURES[feature]
            if any(r[feature] == category for r in rows)]


def _pot(results):
    return results.spot.get("startingPot") or 0


def _action_colors(labels):
    bets = sorted((label for label in labels if label.startswith(("Bet ", "Raise "))), key=_size, reverse=True)
    colors = {}
    for label in labels:
        if label == "Check":
            colors[label] = _CHECK
        elif label == "Call":
            colors[label] = _CALL
        elif label == "Fold":
            colors[label] = _FOLD
        elif label == "All-In":
            colors[label] = _ALL_IN
        elif label in bets:
            colors[label] = _BETS[min(bets.index(label), len(_BETS) - 1)]
        else:
            colors[label] = "#888888"
    return colors


def csv_header(results):
    return COLUMNS + list(FEATURES) + [f"{node}:{label}" for node in NODES for label in results.labels[node]]


def write_csv(results, path):
    """One row per recorded flop: the flops table's columns, its textures and a column per
    action ("oop_root:Bet 33"), empty where the flop has no such action."""
    try:
        with open(path, "w", newline="", encoding="utf-8") as out:
            writer = csv.writer(out)
            writer.writerow(csv_header(results))
            for row in results.rows:
                cells = [row[c] for c in COLUMNS] + [row[f] for f in FEATURES]
                for node in NODES:
                    cells += [row["actions"][node].get(label, "") for label in results.labels[node]]
                writer.writerow(["" if c is None else c for c in cells])
    except OSError as error:
        raise BatchError(f"cannot write {path}: {error.strerror}") from None


def _percent(value):
    return "–" if value is None else f"{100 * value:.1f}%"


def _chips(value):
    return "–" if value is None else f"{value:.2f}"


def text_summary(results):
    rows = done_rows(results)
    failed = sum(1 for r in results.rows if r["status"] == "failed")
    pot = _pot(results)
    lines = [f"{results.path}: {len(results.flop_set)} flops, {len(rows)} done, {failed} failed; "
             f"pot {pot}, stack {results.spot.get('effectiveStack')}"]
    for node, title in NODES.items():
        freqs = weighted_frequencies(rows, node, results.labels[node])
        if freqs:
            lines.append(f"{title}: " + ", ".join(f"{label} {_percent(f)}" for label, f in freqs.items()))
    oop_ev, ip_ev, eq = (weighted_mean(rows, c) for c in ("oop_ev", "ip_ev", "oop_equity"))
    lines.append(f"OOP EV {_chips(oop_ev)}, IP EV {_chips(ip_ev)} (chips, weighted); OOP equity {_percent(eq)}")
    return "\n".join(lines) + "\n"


# ---- HTML -------------------------------------------------------------------------------------

def _svg(figure):
    import matplotlib.pyplot as plt
    buffer = io.StringIO()
    figure.savefig(buffer, format="svg", bbox_inches="tight")
    plt.close(figure)
    text = buffer.getvalue()
    return text[text.index("<svg"):]


def _matplotlib():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    plt.rcParams.update({"svg.fonttype": "none", "font.family": "sans-serif", "font.size": 10,
                         "axes.spines.top": False, "axes.spines.right": False, "axes.titlesize": 11,
                         "axes.titleweight": "bold"})
    return plt


def _tick_names(groups):
    """Category names (long ones on two lines) over their number of flops."""
    return [f"{textwrap.fill(category, 10, break_long_words=False)}\n{len(members)} flop"
            f"{'s' if len(members) != 1 else ''}" for category, members in groups]


def _chart_width(groups):
    """Inches: room for each category's name under its bar, and for the legend on the right."""
    longest = max((len(word) for category, _ in groups for word in category.split()), default=1)
    return 1.2 + 1.3 + len(groups) * max(0.42, 0.075 * longest)


def _frequency_chart(results, rows, feature, node):
    """Stacked bars of each action's weighted frequency at node per category of feature, the
    larger shares written on their segments."""
    plt = _matplotlib()
    groups = by_texture(rows, feature)
    labels = results.labels[node]
    colors = _action_colors(labels)
    figure, axis = plt.subplots(figsize=(_chart_width(groups), 3.1))
    xs = list(range(len(groups)))
    bottoms = [0.0] * len(groups)
    for label in labels:
        values = [100 * weighted_frequencies(members, node, labels)[label] for _, members in groups]
        axis.bar(xs, values, bottom=bottoms, color=colors[label], label=label, width=0.72, edgecolor="white",
                 linewidth=0.5)
        for x, bottom, value in zip(xs, bottoms, values):
            if value >= 12:
                axis.text(x, bottom + value / 2, f"{value:.0f}", ha="center", va="center", fontsize=7.5,
                          color="#1f1f33" if colors[label] in (_CHECK,) + tuple(_BETS[3:]) else "white")
        bottoms = [b + v for b, v in zip(bottoms, values)]
    axis.set_xticks(xs, _tick_names(groups), fontsize=8.5 if len(groups) > 6 else 9)
    axis.set_title(NODES[node])
    axis.set_ylim(0, 100)
    axis.set_ylabel("% of range")
    axis.legend(loc="upper left", bbox_to_anchor=(1.0, 1.0), frameon=False, fontsize=8.5, handlelength=1.0)
    figure.tight_layout()
    return _svg(figure)


def _ev_chart(results, rows, feature):
    """Weighted EV at the root per category in % of the pot, OOP and (when recorded) IP."""
    plt = _matplotlib()
    groups = by_texture(rows, feature)
    pot = _pot(results) or 1
    series = [("OOP", "oop_ev", "#4962bb")]
    if any(r["ip_ev"] is not None for r in rows):
        series.append(("IP", "ip_ev", "#3d994f"))
    figure, axis = plt.subplots(figsize=(_chart_width(groups), 3.1))
    step = 0.8 / len(series)
    for k, (name, column, color) in enumerate(series):
        xs = [i - 0.4 + step * (k + 0.5) for i in range(len(groups))]
        values = [100 * (weighted_mean(members, column) or 0) / pot for _, members in groups]
        axis.bar(xs, values, width=step * 0.92, color=color, label=f"{name} EV")
        for x, value in zip(xs, values):
            axis.text(x, value, f"{value:.0f}", ha="center", va="bottom", fontsize=7.5, color="#1f1f33")
    axis.set_xticks(range(len(groups)), _tick_names(groups), fontsize=8.5 if len(groups) > 6 else 9)
    axis.set_ylabel("% of the pot")
    axis.set_title("EV at the root")
    axis.margins(y=0.12)
    axis.axhline(0, color="#999999", linewidth=0.6)
    axis.legend(loc="upper left", bbox_to_anchor=(1.0, 1.0), frameon=False, fontsize=8.5, handlelength=1.0)
    figure.tight_layout()
    return _svg(figure)


_SUIT_CLASS = {"s": "spade", "h": "heart", "d": "diamond", "c": "club"}
_SUIT_SIGN = {"s": "♠", "h": "♥", "d": "♦", "c": "♣"}


def _board_html(flop):
    cards = []
    for card in flop.split():
        cards.append(f'<span class="card {_SUIT_CLASS[card[1]]}">{html.escape(card[0])}{_SUIT_SIGN[card[1]]}</span>')
    return f'<span class="board" data-sort="{html.escape(flop)}">{"".join(cards)}</span>'


def _bar_html(freqs, colors):
    parts = "".join(f'<span style="width:{100 * f:.2f}%;background:{colors[label]}" title="{html.escape(label)} '
                    f'{_percent(f)}"></span>' for label, f in freqs.items() if f > 0)
    return f'<div class="stack">{parts}</div>'


def _overall_html(results, rows):
    out = []
    for node, title in NODES.items():
        labels = results.labels[node]
        if not labels:
            continue
        freqs = weighted_frequencies(rows, node, labels)
        colors = _action_colors(labels)
        legend = "".join(f'<li><span class="swatch" style="background:{colors[label]}"></span>'
                         f'{html.escape(label)} <b>{_percent(f)}</b></li>' for label, f in freqs.items())
        out.append(f'<div class="overall"><h3>{title}</h3>{_bar_html(freqs, colors)}<ul class="legend">{legend}</ul>'
                   f'</div>')
    return "".join(out)


def _tint(color, share):
    """color (#rrggbb) at an opacity that grows with share, for a cell's background."""
    r, g, b = (int(color[i:i + 2], 16) for i in (1, 3, 5))
    return f"rgba({r},{g},{b},{0.08 + 0.55 * share:.2f})"


def _flop_table_html(results):
    pot = _pot(results) or 1
    with_ip_ev = any(row["ip_ev"] is not None for row in results.rows)
    head = ["Flop", "Weight", "Suits", "Pairing", "Connectedness"]
    text_columns = len(head)
    for node, who in (("oop_root", "OOP"), ("ip_after_check", "IP")):
        head += [f"{who} {label}" for label in results.labels[node]]
    head += ["OOP EV"] + (["IP EV"] if with_ip_ev else []) + ["OOP equity", "Exploitability", "Iterations",
                                                              "Seconds"]
    cells = []
    for row in results.rows:
        tds = [f"<td>{_board_html(row['flop'])}</td>", f"<td class=num>{row['weight']:g}</td>",
               f"<td>{row['suit_pattern']}</td>", f"<td>{row['pairing']}</td>", f"<td>{row['connectedness']}</td>"]
        if row["status"] != "done":
            span = len(head) - len(tds)
            tds.append(f'<td colspan="{span}" class="error">failed: {html.escape(row["error"] or "no reason given")}'
                       f'</td>')
        else:
            for node in NODES:
                colors = _action_colors(results.labels[node])
                for label in results.labels[node]:
                    f = row["actions"][node].get(label)
                    tds.append("<td class=num></td>" if f is None else
                               f'<td class=num data-sort="{f:.6f}" style="background:{_tint(colors[label], f)}">'
                               f'{100 * f:.1f}</td>')
            for column in ("oop_ev", "ip_ev") if with_ip_ev else ("oop_ev",):
                value = row[column]
                tds.append("<td class=num></td>" if value is None else
                           f'<td class=num data-sort="{value:.6f}" title="{100 * value / pot:.1f}% of the pot">'
                           f'{value:.2f}</td>')
            tds.append(f'<td class=num>{100 * row["oop_equity"]:.1f}</td>')
            exploitability = row["exploitability"]
            tds.append(f'<td class=num>{"" if exploitability is None else f"{exploitability:.2f}"}</td>')
            tds.append(f'<td class=num>{row["iterations"]}</td>')
            tds.append(f'<td class=num>{row["seconds"]:.1f}</td>')
        cells.append("<tr>" + "".join(tds) + "</tr>")
    ths = "".join(f'<th{" class=num" if i >= text_columns or i == 1 else ""} tabindex="0" aria-sort="none">'
                  f'{html.escape(h)}</th>' for i, h in enumerate(head))
    return f'<table class="flops" id="flops"><thead><tr>{ths}</tr></thead><tbody>{"".join(cells)}</tbody></table>'


_STYLE = """
body { font: 14px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; color: #1f1f33; margin: 0;
       background: #f6f6fa; }
header { background: #3b3b6b; color: #fff; padding: 18px 28px; }
header h1 { margin: 0 0 4px; font-size: 22px; }
header p { margin: 0; color: rgba(255,255,255,0.8); }
main { padding: 8px 28px 40px; }
h2 { font-size: 17px; margin: 28px 0 10px; color: #3b3b6b; border-bottom: 2px solid #dcdcea; padding-bottom: 4px; }
h3 { font-size: 14px; margin: 0 0 6px; }
.facts { display: flex; flex-wrap: wrap; gap: 10px; margin: 14px 0 4px; }
.fact { background: #fff; border: 1px solid #dcdcea; border-radius: 6px; padding: 8px 14px; min-width: 110px; }
.fact b { display: block; font-size: 18px; }
.fact span { color: #666; font-size: 12px; }
.overalls { display: grid; grid-template-columns: repeat(auto-fit, minmax(420px, 1fr)); gap: 18px; }
.overall { background: #fff; border: 1px solid #dcdcea; border-radius: 6px; padding: 12px 16px; }
.stack { display: flex; height: 26px; border-radius: 4px; overflow: hidden; background: #eee; }
.stack span { display: block; height: 100%; }
.legend { list-style: none; padding: 0; margin: 8px 0 0; display: flex; flex-wrap: wrap; gap: 6px 18px; }
.swatch { display: inline-block; width: 12px; height: 12px; border-radius: 2px; margin-right: 5px;
          vertical-align: -1px; }
.texture { background: #fff; border: 1px solid #dcdcea; border-radius: 6px; padding: 12px 16px; margin-bottom: 16px; }
.texture .charts { display: flex; flex-wrap: wrap; gap: 8px 24px; align-items: flex-start; }
.texture svg { max-width: 100%; height: auto; }
.texture .mix { color: #666; font-size: 12px; margin: 4px 0 0; }
.tablewrap { overflow-x: auto; background: #fff; border: 1px solid #dcdcea; border-radius: 6px; }
table.flops { border-collapse: collapse; font-size: 13px; white-space: nowrap; }
table.flops th, table.flops td { padding: 4px 8px; border-bottom: 1px solid #ececf3; text-align: left; }
table.flops th { position: sticky; top: 0; background: #eaeaf3; cursor: pointer; user-select: none; }
table.flops th[aria-sort=ascending]::after { content: " ▲"; font-size: 10px; }
table.flops th[aria-sort=descending]::after { content: " ▼"; font-size: 10px; }
table.flops tbody tr:hover { background: #f3f3fb; }
.num { text-align: right !important; font-variant-numeric: tabular-nums; }
.error { color: #b00020; }
.board { display: inline-flex; gap: 3px; }
.card { display: inline-block; min-width: 24px; padding: 1px 3px; border-radius: 3px; color: #fff; font-weight: 600;
        text-align: center; }
.card.spade { background: #686868; } .card.heart { background: #e34e62; }
.card.diamond { background: #4962bb; } .card.club { background: #46ac5a; }
.note { color: #666; font-size: 12px; }
"""

_SCRIPT = """
(function () {
  const table = document.getElementById('flops');
  if (!table) return;
  const headers = Array.from(table.tHead.rows[0].cells);
  function key(cell) {
    if (!cell) return '';
    const box = cell.querySelector('[data-sort]');
    const raw = cell.dataset.sort !== undefined ? cell.dataset.sort : box ? box.dataset.sort : cell.textContent;
    const n = parseFloat(raw);
    return raw !== '' && !isNaN(n) && /^-?[0-9.]+(e-?[0-9]+)?$/.test(raw.trim()) ? n : raw.toLowerCase();
  }
  function sortBy(index) {
    const th = headers[index];
    const dir = th.getAttribute('aria-sort') === 'descending' ? 'ascending' : 'descending';
    headers.forEach(h => h.setAttribute('aria-sort', 'none'));
    th.setAttribute('aria-sort', dir);
    const rows = Array.from(table.tBodies[0].rows);
    rows.sort((a, b) => {
      const x = key(a.cells[index]), y = key(b.cells[index]);
      const empty = (v) => v === '';
      if (empty(x) !== empty(y)) return empty(x) ? 1 : -1;
      const c = typeof x === 'number' && typeof y === 'number' ? x - y : String(x).localeCompare(String(y));
      return dir === 'ascending' ? c : -c;
    });
    rows.forEach(r => table.tBodies[0].appendChild(r));
  }
  headers.forEach((th, i) => {
    th.addEventListener('click', () => sortBy(i));
    th.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); sortBy(i); }
    });
  });
})();
"""


def render_html(results):
    rows = done_rows(results)
    failed = sum(1 for r in results.rows if r["status"] == "failed")
    pot = _pot(results)
    spot = results.spot
    weight_done = sum(r["weight"] for r in rows)
    weight_all = sum(e["weight"] for e in results.flop_set)
    oop_ev, ip_ev, eq = (weighted_mean(rows, c) for c in ("oop_ev", "ip_ev", "oop_equity"))
    exploitability = weighted_mean(rows, "exploitability")

    def fact(value, name):
        return f'<div class="fact"><b>{html.escape(value)}</b><span>{html.escape(name)}</span></div>'

    facts = [
        fact(f"{len(rows)} / {len(results.flop_set)}", "flops solved" + (f", {failed} failed" if failed else "")),
        fact(f"{100 * weight_done / weight_all:.0f}%" if weight_all else "–", "of the flop weight covered"),
        fact(f"{pot}", "pot (chips)"),
        fact(f"{spot.get('effectiveStack')}", "effective stack"),
        fact("–" if oop_ev is None else f"{oop_ev:.2f} ({100 * oop_ev / pot:.1f}%)" if pot else f"{oop_ev:.2f}",
             "OOP EV (chips, % of pot)"),
        fact(f"{ip_ev:.2f} ({100 * ip_ev / pot:.1f}%)" if pot else f"{ip_ev:.2f}", "IP EV (chips, % of pot)")
        if ip_ev is not None else "",
        fact(_percent(eq), "OOP equity"),
        fact("–" if exploitability is None else f"{exploitability:.2f}%", "mean exploitability (% of pot)"),
    ]
    sections = []
    if rows:
        for feature, title in FEATURE_TITLES.items():
            mix = ", ".join(f"{category} {100 * sum(r['weight'] for r in members) / weight_done:.1f}%"
                            for category, members in by_texture(rows, feature))
            charts = "".join(_frequency_chart(results, rows, feature, node) for node in NODES if results.labels[node])
            sections.append(f'<section class="texture"><h3>{title}</h3><div class="charts">'
                            f'{charts}{_ev_chart(results, rows, feature)}</div>'
                            f'<p class="mix">Share of the solved flop weight: {html.escape(mix)}</p></section>')
    title = f"Batch report: {len(results.flop_set)} flops, pot {pot}, stack {spot.get('effectiveStack')}"
    return f"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>{html.escape(title)}</title><style>{_STYLE}</style></head>
<body>
<header><h1>{html.escape(title)}</h1>
<p>{html.escape(results.path)} · made {html.escape(results.created)} · frequencies and EVs weighted by how many of the
22,100 flops each flop stands for</p></header>
<main>
<div class="facts">{"".join(facts)}</div>
<h2>Overall</h2>
<div class="overalls">{_overall_html(results, rows) if rows else '<p>No flop is solved yet.</p>'}</div>
<h2>By texture</h2>
{"".join(sections) if sections else '<p>No flop is solved yet.</p>'}
<h2>Flops</h2>
<p class="note">Action columns: % of the acting player's range. EV in chips (hover: % of the pot). Click a column
heading to sort.</p>
<div class="tablewrap">{_flop_table_html(results)}</div>
</main>
<script>{_SCRIPT}</script>
</body></html>
"""


def write_html(results, path):
    text = render_html(results)
    try:
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
    except OSError as error:
        raise BatchError(f"cannot write {path}: {error.strerror}") from None
