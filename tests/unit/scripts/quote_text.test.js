// quote_text's literals evaluated by a JavaScript engine: for every input of the fuzz corpus and a
// few more, the literal, run as strict code, gives back the input as a browser decodes its bytes.
// ORVEL_QUOTE_TEXT_TOOL names the program that quotes files; ORVEL_QUOTE_TEXT_CORPUS the corpus.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const vm = require('node:vm');

test('every literal evaluates to its input', () => {
  const corpus = process.env.ORVEL_QUOTE_TEXT_CORPUS;
  const files = fs.readdirSync(corpus).map((name) => path.join(corpus, name));
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'orvel-quote-'));
  const extra = [
    Buffer.from('\0' + '0\0' + '9\\0"\'`${}', 'latin1'),
    Buffer.from([0xf4, 0x90, 0x80, 0x80, 0xe0, 0x80, 0x41, 0xf0, 0x9f, 0x98]),
    Buffer.from('\u2028\u2029\u0085\u00ad\u061c\u200e\ufeff\ufe0f\u0301\u{e0001}\u{10fffd}', 'utf8'),
    Buffer.from(Array.from({ length: 256 }, (_, i) => i)),
  ];
  extra.forEach((bytes, i) => {
    const file = path.join(scratch, `extra${i}`);
    fs.writeFileSync(file, bytes);
    files.push(file);
  });
  const literals = execFileSync(process.env.ORVEL_QUOTE_TEXT_TOOL, files).toString('utf8')
      .split('\n').slice(0, files.length);
  const decoder = new TextDecoder('utf-8');
  files.forEach((file, i) => {
    const value = vm.runInNewContext('"use strict"; ' + literals[i]);
    assert.equal(value, decoder.decode(fs.readFileSync(file)), `${path.basename(file)}: ${literals[i]}`);
  });
  fs.rmSync(scratch, { recursive: true });
});
