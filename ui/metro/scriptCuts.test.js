import fs from "node:fs";
import path from "node:path";
import { describe, expect, test } from "vitest";

import {
  cutAttributes,
  cutExportList,
  importedAttributeNames,
  zodLocalesTarget,
} from "./scriptCuts";

const uiRoot = path.resolve(__dirname, "..");
const table = "node_modules/@sentry/conventions/dist/attributes.mjs";

describe("attribute names in use", () => {
  test("are the names imported from the table, across lines and renames", () => {
    const names = importedAttributeNames([
      `import { HTTP_URL, URL_PATH as path } from "@sentry/conventions/attributes";`,
      `import {\n  USER_ID,\n  HTTP_URL,\n} from '@sentry/conventions/attributes';`,
      `import { OP } from "@sentry/conventions/op";`,
      `const table = require("@sentry/conventions/attributes");`,
    ]);
    expect([...names].sort()).toEqual(["HTTP_URL", "URL_PATH", "USER_ID"]);
  });

  test.each([
    [`import * as all from "@sentry/conventions/attributes";`],
    [`export * from "@sentry/conventions/attributes";`],
    [`const all = await import("@sentry/conventions/attributes");`],
    [`import { ATTRIBUTE_TYPE } from "@sentry/conventions";`],
  ])("are unknown when a module takes the table whole: %s", (source) => {
    expect(
      importedAttributeNames([`import { A } from "@sentry/conventions/attributes";`, source]),
    ).toBeNull();
  });
});

describe("the table's cut", () => {
  test("keeps the exports in use, under their public names", () => {
    const text = `const e="address",t="url";export{e as ADDRESS,t as URL_FULL};\n//# map`;
    expect(cutExportList(text, new Set(["URL_FULL"]))).toBe(
      `const e="address",t="url";export{t as URL_FULL};\n//# map`,
    );
  });

  test("leaves a text of another shape alone", () => {
    expect(cutExportList(`export{a as A};export{b as B};`, new Set(["A"]))).toBeNull();
  });

  test("keeps every name a module of the crash client imports", () => {
    const text = fs.readFileSync(path.join(uiRoot, table), "utf8");
    const importer = "node_modules/@sentry/core/build/esm/tracing/trace.js";
    const used = importedAttributeNames([fs.readFileSync(path.join(uiRoot, importer), "utf8")]);
    const cut = cutAttributes(uiRoot, table, text);
    expect(cut.length).toBeLessThan(text.length);
    expect(used.size).toBeGreaterThan(0);
    for (const name of used) expect(cut).toMatch(new RegExp(` as ${name}[,}]`));
  });

  test("touches no other file", () => {
    expect(cutAttributes(uiRoot, "node_modules/@sentry/conventions/dist/op.mjs", "x")).toBeNull();
  });
});

describe("the validation library's messages", () => {
  const zod = path.join(uiRoot, "node_modules/zod/v4");

  test.each([["classic/external.js"], ["core/index.js"], ["mini/external.js"]])(
    "resolve to the English table from %s",
    (origin) => {
      expect(zodLocalesTarget(uiRoot, path.join(zod, origin), "../locales/index.js")).toBe(
        path.join(uiRoot, "metro/zodLocales.js"),
      );
    },
  );

  test("leave every other request alone", () => {
    expect(
      zodLocalesTarget(uiRoot, path.join(zod, "classic/schemas.js"), "../locales/en.js"),
    ).toBeNull();
    expect(
      zodLocalesTarget(uiRoot, path.join(uiRoot, "src/x.ts"), "../locales/index.js"),
    ).toBeNull();
  });
});
