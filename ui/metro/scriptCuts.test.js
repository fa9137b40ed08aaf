import fs from "node:fs";
import path from "node:path";
import { describe, expect, test } from "vitest";

import {
  crashClientTarget,
  cutAttributes,
  cutExportList,
  gestureAnimationTarget,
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

describe("the crash client's entries", () => {
  const react = path.join(uiRoot, "metro/sentryReact.js");
  const browser = path.join(uiRoot, "metro/sentryBrowser.js");
  const reactBuild = path.join(uiRoot, "node_modules/@sentry/react/build/esm");

  test.each([
    ["@sentry/react", path.join(uiRoot, "src/updates/crashReporting.ts"), react],
    ["@sentry/browser", path.join(reactBuild, "sdk.js"), browser],
    ["@sentry/browser", react, browser],
    ["@sentry/react", path.join(uiRoot, "node_modules/x/index.js"), null],
    ["@sentry/browser", path.join(uiRoot, "src/x.ts"), null],
    ["@sentry/core", path.join(reactBuild, "sdk.js"), null],
  ])("%s from %s resolves to %s", (name, origin, target) => {
    expect(crashClientTarget(uiRoot, origin, name)).toBe(target);
  });

  // A name missing from a cut entry would be undefined at run time, not a build error.
  const exportsOf = (file) => {
    const names = new Set();
    const text = fs.readFileSync(file, "utf8");
    for (const match of text.matchAll(/export\s*\{([^}]*)\}/g)) {
      for (const item of match[1].split(",")) {
        const name = item
          .trim()
          .split(/\s+as\s+/)
          .pop();
        if (name) names.add(name);
      }
    }
    return names;
  };
  const importsFrom = (text, specifier) =>
    [...text.matchAll(new RegExp(`import\\s*\\{([^}]*)\\}\\s*from\\s*["']${specifier}["']`, "g"))]
      .flatMap((match) => match[1].split(","))
      .map((item) => item.trim().split(/\s+as\s+/)[0])
      .filter(Boolean);

  test("the page's entry has every name the page calls", () => {
    const sources = ["src/updates/crashReporting.ts", "src/updates/crashBoundary.tsx"].map((file) =>
      fs.readFileSync(path.join(uiRoot, file), "utf8"),
    );
    const called = sources.flatMap((text) =>
      [...text.matchAll(/\bSentry\.(\w+)/g)].map((m) => m[1]),
    );
    expect(called.length).toBeGreaterThan(0);
    for (const name of called) expect(exportsOf(react)).toContain(name);
  });

  test("the browser entry has every name the React modules in use import from it", () => {
    const modules = ["sdk.js", "errorboundary.js", "error.js"].map((file) =>
      fs.readFileSync(path.join(reactBuild, file), "utf8"),
    );
    const wanted = [
      ...modules.flatMap((text) => importsFrom(text, "@sentry/browser")),
      ...importsFrom(fs.readFileSync(react, "utf8"), "@sentry/browser"),
    ];
    for (const name of wanted) expect(exportsOf(browser)).toContain(name);
  });

  test("each entry's name is exported by the module it names", () => {
    for (const entry of [react, browser]) {
      const text = fs.readFileSync(entry, "utf8");
      for (const match of text.matchAll(/export\s*\{([^}]*)\}\s*from\s*"(\.[^"]+)"/g)) {
        const target = exportsOf(path.resolve(path.dirname(entry), match[2]));
        for (const item of match[1]
          .split(",")
          .map((name) => name.trim())
          .filter(Boolean)) {
          expect(target).toContain(item);
        }
      }
    }
  });
});

describe("the gesture library's bridge to the animation library", () => {
  const bridge = path.join(uiRoot, "metro/gestureAnimationBridge.js");
  const gestures = path.join(uiRoot, "node_modules/react-native-gesture-handler/lib");
  const wrapper = "handlers/gestures/reanimatedWrapper.js";

  test.each([
    ["react-native-reanimated", path.join(gestures, "module", wrapper), bridge],
    ["react-native-reanimated", path.join(gestures, "commonjs", wrapper), bridge],
    ["react-native-reanimated", path.join(gestures, "module/components/Swipeable.js"), null],
    ["react-native-reanimated", path.join(uiRoot, "src/x.ts"), null],
    ["react-native-worklets", path.join(gestures, "module", wrapper), null],
  ])("%s from %s resolves to %s", (name, origin, target) => {
    expect(gestureAnimationTarget(uiRoot, origin, name)).toBe(target);
  });

  test("is still where the cut expects it", () => {
    expect(fs.existsSync(path.join(gestures, "module", wrapper))).toBe(true);
  });
});
