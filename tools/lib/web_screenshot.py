"""What a person would see of the browser page: it opened in headless Chromium,
given time to draw, and its screenshot written to a file.

usage: web_screenshot.py PAGE OUTPUT.png SECONDS [QUERY]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402

WIDTH, HEIGHT = 1024, 768  # CSS pixels, the size of the other modes' displays


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    page_path, output, seconds = os.path.abspath(sys.argv[1]), sys.argv[2], float(sys.argv[3])
    query = "?" + sys.argv[4] if len(sys.argv) == 5 else ""
    with devtools.Browser(WIDTH, HEIGHT) as browser:
        page = browser.open_page("file://" + page_path + query)
        browser.pump(seconds)
        shot = page.screenshot()
        title = page.evaluate("document.title")
    temporary = output + ".part"
    with open(temporary, "wb") as f:
        f.write(shot)
    os.replace(temporary, output)
    print("%s: %s" % (title, output))


if __name__ == "__main__":
    main()
