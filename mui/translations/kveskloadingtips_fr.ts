<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>KVeskLoadingTipsWidget</name>
    <message>
        <source>Press F1 in the.</source>
        <translation>Appuyez dans le document sur</translation>
    </message>
    <message>
        <source>office question so easy.</source>
        <translation>et les questions de bureautique deviennent simples.</translation>
    </message>
</context>
</TS>
