"""What the GUI test modules share: one private display per module, and boxes whose programs draw on it.

    MODULE = GuiModule("wizflow")
    setUpModule, tearDownModule, new_box = MODULE.set_up, MODULE.tear_down, MODULE.new_box

The harness folders are on the module path through CTest (PYTHONPATH); run a module by hand the same way.
"""

import os

import velora_wine
from velora_gui import Display, GuiBox


class GuiModule:
    def __init__(self, prefix):
        self.prefix = prefix
        self.display = None

    def set_up(self):
        velora_wine.ensure_template(os.environ["VELORA_WINE_TEMPLATE"])
        self.display = Display()
        self.display.__enter__()

    def tear_down(self):
        if self.display is not None:
            self.display.__exit__(None, None, None)
            self.display = None

    def new_box(self, name):
        return GuiBox(self.prefix + "-" + name, display=self.display)
