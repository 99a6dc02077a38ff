# The tables as markdown: each figure with its target and whether it meets it.
import statistics


def median(values):
    return statistics.median(values) if values else float("nan")


class Table:
    def __init__(self, title, commands):
        self.title = title
        self.commands = commands
        self.rows = []

    def add(self, measure, value, unit="", target=None, met=None):
        """A row; `met` None: a figure without a target."""
        verdict = "" if met is None else ("pass" if met else "FAIL")
        self.rows.append((measure, value, unit, target or "", verdict))

    def failures(self):
        return sum(1 for row in self.rows if row[4] == "FAIL")

    def markdown(self):
        lines = [f"### {self.title}", "", "| measure | value | target | result |", "|---|---|---|---|"]
        for measure, value, unit, target, verdict in self.rows:
            shown = value if isinstance(value, str) else f"{value:.3f}".rstrip("0").rstrip(".")
            lines.append(f"| {measure} | {shown}{' ' + unit if unit else ''} | {target} | {verdict} |")
        lines += ["", "Commands:", ""] + [f"    {command}" for command in self.commands] + [""]
        return "\n".join(lines)


def ratio_row(table, measure, value, base, limit, unit=""):
    """A figure against its base: the value, the ratio, and whether the ratio is within the limit; without
    either figure (a run that ended with an error) the row fails."""
    if value is None or base is None:
        table.add(measure, "no figure: a run it needs ended with an error", "", f"<= {limit}x", False)
        return
    ratio = value / base if base else float("inf")
    table.add(measure, f"{value:.3f} {unit} = {ratio:.3f}x", "", f"<= {limit}x", ratio <= limit)


def mappings_text(title, mappings):
    lines = [f"#### {title}", "", "| Rss KiB | mapping |", "|---|---|"]
    lines += [f"| {kib} | {name} |" for kib, name in mappings]
    return "\n".join(lines) + "\n"
