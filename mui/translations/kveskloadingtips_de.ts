<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>KVeskLoadingTipsWidget</name>
    <message>
        <source>Press F1 in the.</source>
        <translation>Drücken Sie im Dokument</translation>
    </message>
    <message>
        <source>office question so easy.</source>
        <translation>und Bürofragen sind ganz einfach.</translation>
    </message>
    <message>
        <source>Loading tips</source>
        <translation>Tipps beim Laden</translation>
    </message>
</context>
<context>
    <name>KVeskScrollLabel</name>
    <message>
        <source>Press F1 to open this tip.</source>
        <translation>Drücken Sie F1, um diesen Tipp zu öffnen.</translation>
    </message>
</context>
</TS>
