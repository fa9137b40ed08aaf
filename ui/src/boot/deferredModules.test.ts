// The page's start depends on what the root layout's modules import before the splash
// is drawn: what only the running page needs is evaluated later (deferredModules.ts),
// and a plain import of it from the start's module graph would undo that unnoticed.
import { readFileSync, statSync } from "node:fs";
import path from "node:path";

import ts from "typescript";
import { describe, expect, it } from "vitest";

const UI = path.resolve(import.meta.dirname, "../..");
const EXTENSIONS = ["", ".tsx", ".ts", "/index.tsx", "/index.ts"];

/** The value imports of a module (type-only imports and re-exports of types left out). */
function valueImports(file: string): string[] {
  const source = ts.createSourceFile(file, readFileSync(file, "utf8"), ts.ScriptTarget.Latest);
  const specifiers: string[] = [];
  for (const statement of source.statements) {
    if (ts.isImportDeclaration(statement) && !statement.importClause?.isTypeOnly) {
      specifiers.push((statement.moduleSpecifier as ts.StringLiteral).text);
    } else if (
      ts.isExportDeclaration(statement) &&
      statement.moduleSpecifier &&
      !statement.isTypeOnly
    ) {
      specifiers.push((statement.moduleSpecifier as ts.StringLiteral).text);
    }
  }
  return specifiers;
}

/** The page's own file a specifier names, or null for a package. */
function ownFile(from: string, specifier: string): string | null {
  let base: string;
  if (specifier.startsWith("@/")) base = path.join(UI, "src", specifier.slice(2));
  else if (specifier.startsWith(".")) base = path.resolve(path.dirname(from), specifier);
  else return null;
  const found = EXTENSIONS.map((extension) => base + extension).find(
    (candidate) => statSync(candidate, { throwIfNoEntry: false })?.isFile() ?? false,
  );
  if (found) return found;
  throw new Error(`${from} imports ${specifier}, which names no file`);
}

/** Every own module and package the entry's modules import, following own modules only. */
function startGraph(entries: string[]): { files: Set<string>; packages: Set<string> } {
  const files = new Set<string>();
  const packages = new Set<string>();
  const pending = entries.map((entry) => path.join(UI, entry));
  while (pending.length > 0) {
    const file = pending.pop()!;
    if (files.has(file)) continue;
    files.add(file);
    if (!/\.tsx?$/.test(file)) continue;
    for (const specifier of valueImports(file)) {
      const own = ownFile(file, specifier);
      if (own) pending.push(own);
      else packages.add(specifier);
    }
  }
  return { files, packages };
}

// Layout route files are evaluated when the router starts; screens only when shown.
const START = ["index.ts", "app/_layout.tsx", "app/(tabs)/_layout.tsx", "app/(locked)/_layout.tsx"];

describe("the modules evaluated before the splash", () => {
  const { files, packages } = startGraph(START);

  it.each(["src/stores/RootStore.ts", "src/boot/RunningPage.tsx", "src/tabs/TabsLayout.tsx"])(
    "leave out %s",
    (deferred) => {
      expect(files).not.toContain(path.join(UI, deferred));
    },
  );

  it.each(["react-native-gesture-handler", "react-native-reanimated"])(
    "leave out the index of %s",
    (library) => {
      expect(packages).not.toContain(library);
    },
  );
});
