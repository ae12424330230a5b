"""The words drawn into the skin images and the words the program names its controls by are one table
(resources/skin_words.inc): tools/make_skin.py --check-words holds the images' record to it. These cases break the
tie on purpose and expect the check to say so."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import make_skin  # noqa: E402


class SkinWordsTest(unittest.TestCase):
    def test_the_committed_images_were_drawn_with_the_table(self):
        self.assertEqual(make_skin.check_words(make_skin.DEFAULT_OUT), [])

    def test_a_word_changed_in_the_table_alone_is_found(self):
        with tempfile.TemporaryDirectory() as folder:
            table = os.path.join(folder, "skin_words.inc")
            with open(make_skin.WORDS_TABLE, encoding="utf-8") as f:
                text = f.read()
            with open(table, "w", encoding="utf-8") as f:
                f.write(text.replace('L"立即安装"', 'L"马上安装"'))
            entries = make_skin.load_words(table)
            self.assertEqual(entries[212][2], ["马上安装"])
            problems = make_skin.check_words(make_skin.DEFAULT_OUT, entries)
            self.assertEqual(len(problems), 1, problems)
            self.assertTrue(problems[0].startswith("212.png was drawn with ['立即安装']"), problems)

    def test_a_missing_record_is_found(self):
        with tempfile.TemporaryDirectory() as folder:
            self.assertEqual(len(make_skin.check_words(folder)), 1)

    def test_an_image_drawn_with_words_of_the_tools_own_is_found(self):
        with open(make_skin.__file__, encoding="utf-8") as f:
            source = f.read()
        own = source.replace("words(212), 17, bold=0.4", '"立即安装", 17, bold=0.4')
        self.assertNotEqual(own, source)
        problems = make_skin.check_words(make_skin.DEFAULT_OUT, source=own)
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("draws words of its own: '立即安装'", problems[0])

    def test_the_record_is_what_drawing_writes(self):
        with tempfile.TemporaryDirectory() as folder:
            shutil.copy(os.path.join(make_skin.DEFAULT_OUT, make_skin.WORDS_RECORD), folder)
            with open(os.path.join(folder, make_skin.WORDS_RECORD), encoding="utf-8") as f:
                self.assertEqual(f.read(), make_skin.record_text(make_skin.WORDS))


class InterfaceTextsTest(unittest.TestCase):
    def test_every_text_of_the_table_is_read_with_the_product_in_place(self):
        with open(make_skin.INTERFACE_TEXTS, encoding="utf-8") as f:
            entries = [line for line in f if line.startswith(("VELORA_TEXT(", "VELORA_SKIN_TEXT("))]
        self.assertEqual(len(make_skin.TEXTS), len(entries))
        self.assertEqual(make_skin.TEXTS["kCancelQuestion"], "您确定取消安装Velora吗？")
        self.assertEqual(make_skin.TEXTS["kIllegalCharsMessage"].splitlines()[2], '/ : * ? " < > |')
        self.assertNotIn("VELORA_PRODUCT", "".join(make_skin.TEXTS.values()))

    def test_another_product_name_goes_into_every_text_that_names_it(self):
        with tempfile.TemporaryDirectory() as folder:
            edition = os.path.join(folder, "edition.h")
            with open(edition, "w", encoding="utf-8") as f:
                f.write('#define kEditionProductName "Lumen"\n')
            texts = make_skin.load_texts(edition=edition)
        self.assertEqual(texts["kInstallingCaption"], "正在为您安装Lumen")
        self.assertEqual(texts["kUninstallQuestion"], "您确定要卸载Lumen吗？\n卸载将删除Lumen及其所有组件")


if __name__ == "__main__":
    unittest.main()
