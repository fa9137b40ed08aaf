const { defineConfig } = require("eslint/config");
const expoConfig = require("eslint-config-expo/flat");

// The barrel of the icon library ships the font of every family with the page.
const iconBarrel = {
  name: "@expo/vector-icons",
  message: 'Import the family alone, as in "@expo/vector-icons/Feather".',
};

module.exports = defineConfig([
  expoConfig,
  { ignores: ["dist/*", "node_modules/*"] },
  // The import rules read our own modules' exports but not the packages': parsing those
  // took most of the lint's time, and the type check (tsc) proves every import of them.
  { settings: { "import/ignore": ["node_modules"] } },
  // The build's own Node modules (the Metro plug-ins).
  {
    files: ["metro/**/*.js"],
    languageOptions: {
      globals: { __dirname: "readonly", Buffer: "readonly", process: "readonly" },
    },
  },
  {
    files: ["app/**/*.{ts,tsx}", "src/**/*.{ts,tsx}"],
    rules: { "no-restricted-imports": ["error", { paths: [iconBarrel] }] },
  },
  {
    // The page writes to the console through the loggers' redaction (pageConsole) only.
    files: ["app/**/*.{ts,tsx}", "src/**/*.{ts,tsx}"],
    ignores: ["src/**/*.test.ts", "src/testing/**"],
    rules: { "no-console": "error" },
  },
  {
    // Screens and components use the themed wrappers, never the raw primitive.
    files: ["app/**/*.tsx", "src/**/*.tsx"],
    ignores: ["src/components/ThemedText.tsx"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          paths: [
            { name: "react-native", importNames: ["Text"], message: "Use ThemedText." },
            iconBarrel,
          ],
        },
      ],
    },
  },
]);
