#!/usr/bin/env node
// @ts-check
// Lists the runtime import circles among the web client's modules: a static or dynamic import
// of a relative path counts, a type-only import does not (it leaves no code behind).
// Usage: node tools/import-circles.mjs [root]   (default web/); exits 1 when a circle exists.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import ts from 'typescript';

const SOURCE = /\.(ts|tsx|mts|js|mjs)$/;
const SKIP = new Set(['node_modules', 'dist']);

/** Every source file under dir, tests left out (they are no one's dependency). */
export function sourceFiles(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    if (SKIP.has(name)) continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...sourceFiles(path));
    else if (SOURCE.test(name) && !/\.test\.|\.d\.ts$/.test(name)) out.push(path);
  }
  return out;
}

function typeOnly(node) {
  if (ts.isImportDeclaration(node)) {
    const clause = node.importClause;
    if (!clause) return false; // a side-effect import runs the module
    if (clause.isTypeOnly) return true;
    const named = clause.namedBindings;
    return !clause.name && !!named && ts.isNamedImports(named) && named.elements.length > 0 &&
      named.elements.every((e) => e.isTypeOnly);
  }
  if (ts.isExportDeclaration(node)) {
    if (node.isTypeOnly) return true;
    const clause = node.exportClause;
    return !!clause && ts.isNamedExports(clause) && clause.elements.length > 0 &&
      clause.elements.every((e) => e.isTypeOnly);
  }
  return false;
}

/** The relative specifiers a file imports at run time, statically or through import(). */
export function runtimeImports(path, text) {
  const file = ts.createSourceFile(path, text, ts.ScriptTarget.Latest, true);
  const specs = [];
  const visit = (node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier &&
      ts.isStringLiteral(node.moduleSpecifier) && !typeOnly(node)) {
      specs.push(node.moduleSpecifier.text);
    } else if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword &&
      node.arguments[0] && ts.isStringLiteralLike(node.arguments[0])) {
      specs.push(node.arguments[0].text);
    }
    ts.forEachChild(node, visit);
  };
  visit(file);
  return specs.filter((s) => s.startsWith('.'));
}

function resolveImport(from, spec, known) {
  const base = resolve(dirname(from), spec).replace(/\.js$/, '');
  for (const candidate of [base, ...['.ts', '.tsx', '.mts', '.mjs', '.js'].map((e) => base + e),
    ...['index.ts', 'index.tsx'].map((i) => join(base, i))]) {
    if (known.has(candidate)) return candidate;
  }
  return undefined;
}

/** Strongly connected groups of more than one file, or a file importing itself. */
export function circles(graph) {
  let next = 0;
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const found = [];
  const connect = (v) => {
    index.set(v, next);
    low.set(v, next);
    next += 1;
    stack.push(v);
    onStack.add(v);
    for (const w of graph.get(v) ?? []) {
      if (!index.has(w)) {
        connect(w);
        low.set(v, Math.min(low.get(v), low.get(w)));
      } else if (onStack.has(w)) {
        low.set(v, Math.min(low.get(v), index.get(w)));
      }
    }
    if (low.get(v) === index.get(v)) {
      const group = [];
      let w;
      do {
        w = stack.pop();
        onStack.delete(w);
        group.push(w);
      } while (w !== v);
      if (group.length > 1 || (graph.get(v) ?? []).includes(v)) found.push(group.sort());
    }
  };
  for (const v of graph.keys()) if (!index.has(v)) connect(v);
  return found;
}

export function importGraph(root) {
  const files = sourceFiles(root).map((f) => resolve(f));
  const known = new Set(files);
  const graph = new Map();
  for (const f of files) {
    const targets = runtimeImports(f, readFileSync(f, 'utf8'))
      .map((s) => resolveImport(f, s, known))
      .filter((t) => t !== undefined);
    graph.set(f, [...new Set(targets)]);
  }
  return graph;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const root = resolve(process.argv[2] ?? 'web');
  const found = circles(importGraph(root));
  for (const group of found) {
    console.log(`circle of ${group.length} files:`);
    for (const f of group) console.log(`  ${relative(process.cwd(), f)}`);
  }
  if (found.length > 0) process.exit(1);
  console.log(`no import circle under ${relative(process.cwd(), root) || '.'}`);
}
