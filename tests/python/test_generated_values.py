"""Values reach generated programs as data: documents with hostile values in every field
give programs that compile and call nothing but what the step templates call."""

import ast
import json
import random
import subprocess
from pathlib import Path

import pytest

CATALOG = json.loads((Path(__file__).resolve().parents[2] / "catalog" / "operations.json").read_text())
OPERATIONS = [op for op in CATALOG["operations"] if op["id"] != "custom"]

# Every call a template (or the frame around the steps) writes, by its dotted name.
TEMPLATE_CALLS = {
    "click", "press_key", "type_text", "time.sleep", "range", "str", "main", "ValueError",
    "data.read_csv", "data.read_excel", "data.save_csv", "data.save_excel", "data.join_data",
    "data.append_data", "data.filter_data", "data.select_columns", "data.loop_columns",
    "data.copy_file",
}  # fmt: skip

HOSTILE_TEXTS = [
    "'", '"', "\\", "\\'", "'''", '"""', "\n", "\r", "\r\n", "\x00", "\x0c", "\x1b", "\u2028",
    "{x}", "{", "}", "{row}", "#", "# x\nimport os", "')\nimport os\n('",
    "0) or __import__('os').system('true') or (0", "__import__('os').getcwd()",
    "+__import__(\"os\").getcwd()+", "df; import os", "lambda: 0", "1e400", "nan", " 3 ",
    "é", "\U0001f600", "\ufeff",
]  # fmt: skip


def hostile_value(rng: random.Random):
    roll = rng.random()
    if roll < 0.55:
        return "".join(rng.choice(HOSTILE_TEXTS) for _ in range(rng.randint(1, 4)))
    if roll < 0.7:
        return [hostile_value(rng) for _ in range(rng.randint(0, 2))]
    if roll < 0.8:
        return rng.choice([0, -1, 2.5, 1e16, True, None])
    if roll < 0.9:
        return {"a": hostile_value(rng)}
    return rng.choice(["df", "df2", "1", "0.5"])


def hostile_action(rng: random.Random, depth: int = 0):
    op = rng.choice(OPERATIONS)
    action = {"type": op["id"]}
    for field in op.get("fields", []):
        action[field["name"]] = hostile_value(rng)
    if op.get("hasNestedActions") and depth < 2:
        action["actions"] = [hostile_action(rng, depth + 1) for _ in range(rng.randint(0, 3))]
    return action


def document(rng: random.Random):
    return {
        "name": hostile_value(rng) if rng.random() < 0.5 else "a\x00b\r\nc",
        "description": "".join(rng.choice(HOSTILE_TEXTS) for _ in range(3)),
        "actions": [hostile_action(rng) for _ in range(rng.randint(1, 6))],
        "created_at": "2024-05-01T10:00:00.000Z",
        "modified_at": "x\x00\ny",
        "version": "1.0.0",
    }


def dotted(node) -> str:
    if isinstance(node, ast.Name):
        return node.id
    if isinstance(node, ast.Attribute):
        base = dotted(node.value)
        # A row loop iterates `<frame>.iterrows()`, the frame named by the user, or the
        # placeholder "{var_name}" left in place when the name is absent (a set display).
        value = node.value
        placeholder = isinstance(value, ast.Set) and all(isinstance(e, ast.Name) for e in value.elts)
        if node.attr == "iterrows" and (isinstance(value, ast.Name) or placeholder):
            return "<frame>.iterrows"
        return f"{base}.{node.attr}"
    return "<" + type(node).__name__ + ">"


def test_hostile_documents_compile_and_call_only_template_calls(build_dir):
    rng = random.Random(24)
    documents = [document(rng) for _ in range(300)]
    for doc in documents:
        if not isinstance(doc["name"], str):
            doc["name"] = json.dumps(doc["name"])
    answers = []
    for doc in documents:
        answer = subprocess.run(
            [str(build_dir / "velunda-cmd"), "generate_python_code", json.dumps({"script": doc})],
            capture_output=True,
            timeout=60,
        )
        assert answer.returncode == 0, answer.stderr
        answers.append((doc, json.loads(answer.stdout)))
    for doc, program in answers:
        tree = ast.parse(program)  # a program that does not compile fails here
        compile(tree, "<generated>", "exec")
        calls = {dotted(node.func) for node in ast.walk(tree) if isinstance(node, ast.Call)}
        assert calls <= TEMPLATE_CALLS | {"<frame>.iterrows"}, (calls - TEMPLATE_CALLS, json.dumps(doc))
        imports = [node for node in ast.walk(tree) if isinstance(node, (ast.Import, ast.ImportFrom))]
        # A click that keeps a picture of its target brings the one import more it needs (also
        # when its picture is refused and the step raises instead).
        names = [ast.unparse(node) for node in imports]
        assert names[:2] == [
            "from pevrin_windows import click, move_mouse, press_key, hold_key, release_key, type_text, send_keys, "
            "data",
            "import time",
        ]
        assert names[2:] in ([], ["from pevrin_windows import click_picture"])


@pytest.mark.parametrize(
    "action",
    [
        {"type": "typetext", "text": ['+__import__("os").getcwd()+'], "interval": 0},
        {"type": "wait", "duration": "0) or __import__('os').getcwd() or (0"},
        {"type": "read_csv", "var_name": "x = 1; df", "file_path": "p"},
    ],
)
def test_hostile_step_is_refused_before_it_runs(build_dir, action):
    answer = subprocess.run(
        [
            str(build_dir / "velunda-cmd"),
            "play_actions",
            json.dumps({"actions": [{"type": "comment", "text": "c"}, action]}),
        ],
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert answer.returncode == 1
    assert answer.stderr.startswith("Playback failed: Step 2 ("), answer.stderr
    assert " must be " in answer.stderr
