"""First light: the window opens on the embedded page and a command goes round."""


def test_window_opens_on_the_page_and_a_command_goes_round(velunda):
    assert velunda.run("return location.href") == "velunda://app/index.html"
    assert velunda.invoke("stop_recording") == {"ok": True, "value": "Recording stopped"}
