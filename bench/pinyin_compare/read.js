// Reads each story given with the npm package pinyin (its own word list, the
// words cut by Intl.Segmenter, that is ICU) and writes, as JSON, the reading of
// every Han character by its offset in UTF-16 code units.
const pinyin = require('pinyin').default || require('pinyin');
const fs = require('fs');
const [output, ...stories] = process.argv.slice(2);
const out = {};
for (const story of stories) {
  const text = fs.readFileSync(story, 'utf8').replace(/^\uFEFF/, '');
  const readings = [];
  const run = /[\u3400-\u9fff]+/g;
  let m;
  while ((m = run.exec(text)) !== null) {
    const r = pinyin(m[0], {segment: 'Intl.Segmenter', heteronym: false, group: false}).map(x => x[0]);
    for (let i = 0; i < m[0].length; i++)
      readings.push([m.index + i, m[0][i], r.length === m[0].length ? r[i] : null]);
  }
  out[story] = readings;
}
fs.writeFileSync(output, JSON.stringify(out));
