"""execute_until_step reading and filtering a 200,000-row CSV, beside the same pandas
program run directly with the launcher's python3. Prints the best of a few runs of each."""

from __future__ import annotations

import json
import os
import shlex
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from _harness import BUILD, ROOT

ROWS = 200_000
RUNS = 3


def launcher_python() -> str:
    """The interpreter that the build's py launcher runs (the word after its exec)."""
    for line in (BUILD / "py").read_text().splitlines():
        words = shlex.split(line) if line.startswith("exec ") else []
        if len(words) > 1:
            return words[1]
    return "python3"


def write_csv(path: Path) -> None:
    with path.open("w", encoding="utf-8", newline="") as f:
        f.write("id,name,city,country,amount,note\n")
        countries = ["DE", "FR", "IT", "ES"]
        for i in range(ROWS):
            city = '"Berlin, Germany"' if i % 10 == 0 else "Hamburg"
            note = '"said ""hi"" twice"' if i % 25 == 0 else "plain note"
            f.write(f"{i},Customer {i * 7 % 100000},{city},{countries[i % 4]},{i % 9973}.{i % 100},{note}\n")


def best_of(command: list[str], env: dict) -> tuple[float, bytes]:
    best = float("inf")
    out = b""
    for _ in range(RUNS):
        start = time.perf_counter()
        done = subprocess.run(command, capture_output=True, env=env, check=False)
        best = min(best, time.perf_counter() - start)
        if done.returncode != 0:
            sys.exit(f"{command[0]} failed: {done.stderr.decode(errors='replace')}")
        out = done.stdout
    return best, out


def main() -> None:
    with tempfile.TemporaryDirectory(prefix="velunda-bench-") as folder_name:
        folder = Path(folder_name)
        csv_path = folder / "rows.csv"
        write_csv(csv_path)
        actions = [
            {"type": "read_csv", "var_name": "df", "file_path": str(csv_path), "delimiter": "auto", "encoding": "auto"},
            {"type": "filter", "var_name": "df", "column": "country", "filter_operator": "==", "filter_value": "DE"},
        ]
        # The program the preview writes for these two steps, run as it stands.
        program = folder / "direct.py"
        program.write_text(
            "from pevrin_windows import data\n"
            "import time\n"
            "import io\n"
            "\n"
            f"df = data.read_csv('{csv_path}')\n"
            "df = data.filter_data(df, 'country', '==', 'DE')\n"
            "\n"
            "# Export dataframe for preview\n"
            "if 'df' in locals():\n"
            "    output = io.StringIO()\n"
            "    df.to_csv(output, index=False)\n"
            "    print('__DATAFRAME_START__')\n"
            "    print(output.getvalue())\n"
            "    print('__DATAFRAME_END__')\n"
            "else:\n"
            "    print('__ERROR__Dataframe \"df\" not found')\n",
            encoding="utf-8",
        )
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(ROOT / "python"), env.get("PYTHONPATH")]))

        args = json.dumps({"actions": actions, "stepIndex": 1, "varName": "df"})
        preview_s, preview_out = best_of([str(BUILD / "velunda-cmd"), "execute_until_step", args], env)
        direct_s, direct_out = best_of([launcher_python(), str(program)], env)

        rows = json.loads(preview_out)
        marker_rows = direct_out.decode().count("\n") - 4
        print(f"CSV: {ROWS} rows, {csv_path.stat().st_size / 1e6:.1f} MB; filter keeps {len(rows) - 1} rows "
              f"(direct program printed {marker_rows})")
        print(f"execute_until_step (velunda-cmd): {preview_s * 1000:8.0f} ms  (best of {RUNS})")
        print(f"same program, python3 directly:   {direct_s * 1000:8.0f} ms  (best of {RUNS})")
        print(f"ratio: {preview_s / direct_s:.2f}")


if __name__ == "__main__":
    main()
